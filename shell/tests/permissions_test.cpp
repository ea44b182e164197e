#include <gtest/gtest.h>

#include <string>

#include "shell/permissions/acl.h"
#include "shell/channel/facilities.h"
#include "shell/permissions/permissions.h"

namespace {

TEST(Permissions, CommandPermissionsNameTheCommandWithHyphens) {
  auto records = webshell::command_permissions("korvi_update_chunk");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].identifier, "allow-korvi-update-chunk");
  EXPECT_EQ(records[0].allow, std::vector<std::string>{"korvi_update_chunk"});
  EXPECT_EQ(records[1].identifier, "deny-korvi-update-chunk");
  EXPECT_EQ(records[1].deny, std::vector<std::string>{"korvi_update_chunk"});
}

TEST(Permissions, ResolvesSetsAcrossManifestsAndRefusesUnknownNames) {
  std::vector<webshell::Manifest> manifests = webshell::shell_manifests();
  manifests.push_back({webshell::kAppManifestKey, webshell::command_permissions("do_it"), {}});
  webshell::Capability capability{{"main"}, {}, true, {{"https", "example.org", ""}},
                                  {"core:default", "allow-do-it"}};
  auto table = webshell::resolve_capabilities(manifests, {capability});
  ASSERT_TRUE(table.ok()) << table.error();
  for (const char* key : {"do_it", "plugin:app|name", "plugin:event|listen"}) {
    ASSERT_EQ(table.value().allowed.count(key), 1u) << key;
    EXPECT_EQ(table.value().allowed.at(key).size(), 2u);  // local, then the one remote pattern
  }
  EXPECT_EQ(table.value().allowed.count("plugin:window|close"), 0u);

  capability.permissions = {"allow-nothing"};
  EXPECT_FALSE(webshell::resolve_capabilities(manifests, {capability}).ok());
  // Naming a manifest grants nothing by itself: it has no default set.
  capability.permissions = {webshell::kAppManifestKey};
  EXPECT_FALSE(webshell::resolve_capabilities(manifests, {capability}).ok());
}

// Addresses that GUri would read as being on a platform host while a browser reads them as
// being elsewhere: each must be refused, whatever GUri makes of it.
TEST(UrlPattern, RefusesAddressesThatABrowserReadsAsAnotherHost) {
  const webshell::UrlPattern patterns[] = {{"https", "app.korvi.io", ""}, {"https", "*.korvi.io", ""}};
  using namespace std::string_literals;
  const struct {
    std::string url;
    bool matches;
  } cases[] = {
      // A backslash ends a browser's authority: these are on evil.example.
      {"https://evil.example\\@app.korvi.io/", false},
      {"https://evil.example\\@tenant.korvi.io/", false},
      {"https://evil.example\\x@app.korvi.io:443/", false},
      // GUri reads a C string and would stop at the NUL.
      {"https://app.korvi.io\0.evil.example/"s, false},
      {"https://tenant.korvi.io\0@evil.example/"s, false},
      // After the authority a backslash is part of the path, query or fragment.
      {"https://app.korvi.io/path\\x?q=a\\b#\\", true},
      {"https://tenant.korvi.io/?next=\\@evil.example", true},
      // Hosts are judged as written: the engine serialises a host with escapes as it stands.
      {"https://app.%6Borvi.io/", false},
      {"https://tenant.korvi.io%2Eevil.example/", false},
  };
  for (const auto& c : cases) {
    bool matched = false;
    for (const webshell::UrlPattern& pattern : patterns) matched = matched || pattern.matches(c.url);
    EXPECT_EQ(matched, c.matches) << c.url;
  }
  EXPECT_FALSE(webshell::is_local_url("app://localhost\0.evil.example/"s, "app"));
  EXPECT_FALSE(webshell::is_local_url("app://local%68ost/index.html", "app"));
  EXPECT_FALSE(webshell::is_local_url("app://localhost%2F/index.html", "app"));
  EXPECT_TRUE(webshell::is_local_url("app://LOCALHOST/index.html", "app"));
}

}  // namespace
