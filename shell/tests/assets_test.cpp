/*
 * Checks how an asset table turns a request path into stored bytes, a served path and a content
 * type, and which requests it refuses. The tables are filled in memory, so no files are needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/assets.h"

namespace {

// g_bytes_new copies the text, so a temporary may be passed; g_bytes_unref later drops the
// reference it returned.
webshell::Asset stored(const std::string& text) {
  return {webshell::SharedBytes(g_bytes_new(text.data(), text.size()), g_bytes_unref)};
}

TEST(AssetTable, ServesStoredPagesWithTheirType) {
  const std::string page = "<!doctype html><html><body></body></html>";
  webshell::AssetTable table;
  table.add("/index.html", stored(page));
  table.add("/app.js", stored("console.log(1)"));

  struct Case {
    const char* request;
    const char* served_path;  // nullptr: not found
  };
  // An empty path and "/" both give the index page, and a missing leading slash is supplied. Case
  // must match, ".." is not resolved away, and "/sub/" does not fall back to the root's index.
  for (const Case& c : {Case{"/index.html", "/index.html"}, Case{"/", "/index.html"}, Case{"", "/index.html"},
                        Case{"index.html", "/index.html"}, Case{"/app.js", "/app.js"}, Case{"/missing.html", nullptr},
                        Case{"/INDEX.HTML", nullptr}, Case{"/../index.html", nullptr}, Case{"/sub/", nullptr}}) {
    auto served = table.load(c.request);
    if (!c.served_path) {
      EXPECT_FALSE(served.ok()) << c.request;
      continue;
    }
    ASSERT_TRUE(served.ok()) << c.request;
    EXPECT_EQ(served.value().path, c.served_path);
  }
  auto index = table.load("/index.html");
  EXPECT_EQ(index.value().bytes, page);
  EXPECT_EQ(index.value().content_type, "text/html");
  EXPECT_EQ(table.load("/app.js").value().content_type, "text/javascript");
}

TEST(AssetTable, AnAssetWithoutContentIsAFailureNotAnEmptyPage) {
  webshell::AssetTable table;
  // The path is present but its entry holds no bytes.
  table.add("/index.html", webshell::Asset{});
  EXPECT_FALSE(table.load("/index.html").ok());
}

TEST(ContentType, FollowsTheSuffix) {
  EXPECT_EQ(webshell::content_type_for("/a.css"), "text/css");
  EXPECT_EQ(webshell::content_type_for("/a.svg"), "image/svg+xml");
  EXPECT_EQ(webshell::content_type_for("/a"), "application/octet-stream");
}

}  // namespace
