#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "shell/assets.h"

namespace {

std::vector<unsigned char> compress(const std::string& text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<unsigned char> out(size);
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

TEST(AssetTable, ServesStoredPagesDecompressedWithTheirType) {
  const std::string page = "<!doctype html><html><body></body></html>";
  const std::vector<unsigned char> stored = compress(page);
  const std::string script = "console.log(1)";
  webshell::AssetTable table;
  table.add("/index.html", {stored.data(), stored.size(), page.size(), true});
  table.add("/app.js", {reinterpret_cast<const unsigned char*>(script.data()), script.size(), script.size(), false});

  struct Case {
    const char* request;
    const char* served_path;  // nullptr: not found
  };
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

TEST(AssetTable, CorruptStoredBytesAreAFailureNotGarbage) {
  const std::vector<unsigned char> junk = {1, 2, 3, 4, 5};
  webshell::AssetTable table;
  table.add("/index.html", {junk.data(), junk.size(), 100, true});
  EXPECT_FALSE(table.load("/index.html").ok());

  const std::vector<unsigned char> stored = compress("hello");
  webshell::AssetTable wrong_size;
  wrong_size.add("/index.html", {stored.data(), stored.size(), 4, true});
  EXPECT_FALSE(wrong_size.load("/index.html").ok());
}

TEST(ContentType, FollowsTheSuffix) {
  EXPECT_EQ(webshell::content_type_for("/a.css"), "text/css");
  EXPECT_EQ(webshell::content_type_for("/a.svg"), "image/svg+xml");
  EXPECT_EQ(webshell::content_type_for("/a"), "application/octet-stream");
}

}  // namespace
