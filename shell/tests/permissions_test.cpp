#include <gtest/gtest.h>

#include "shell/facilities.h"
#include "shell/permissions.h"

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

}  // namespace
