#include "config/app_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/channel/page_scripts.h"
#include "shell/runtime/context.h"

namespace korvi::config {
namespace {

const webshell::Context& product_context() {
  static const webshell::Context context = build_app_context({"app.korvi.io", "korvi.io", {}});
  return context;
}

TEST(AppContext, IdentitySettingsAndPackageInformation) {
  const webshell::Context& context = product_context();
  EXPECT_EQ(context.identity.product_name, "Korvi-waste-management");
  EXPECT_EQ(context.identity.version, "1.0.0");
  EXPECT_EQ(context.identity.identifier, "io.korvi.desktop.waste-management");
  const ProductRecord record = product_record();
  EXPECT_TRUE(context.app.global_page_api);
  EXPECT_FALSE(record.register_application_id);
  EXPECT_FALSE(context.security.content_security_policy.has_value());
  EXPECT_FALSE(record.freeze_prototype);
  EXPECT_EQ(record.icon_list, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                         "icons/128x128@2x.png", "icons/icon.png", "icons/icon.ico"}));

  EXPECT_EQ(context.package.name, "Korvi-waste-management");
  EXPECT_EQ(context.package.version, (webshell::SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(record.authors, "Korvi");
  EXPECT_EQ(record.description, "Korvi desktop standalone \xE2\x80\x94 waste-management");
  EXPECT_EQ(record.description.size(), 45u);
  EXPECT_EQ(record.internal_name, "korvi_waste_management");

  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32);
  EXPECT_EQ(context.default_window_icon->height, 32);
  EXPECT_EQ(context.default_window_icon->pixels.size(), 4096u);

  ASSERT_EQ(context.page_api_scripts.size(), 1u);
  EXPECT_EQ(context.page_api_scripts.front(), webshell::page_api_script(korvi::config::page_api_names()));
}

TEST(AppContext, ThePlaceholderPageIsABlankDocument) {
  const webshell::Context& context = product_context();
  EXPECT_EQ(context.assets.resolve("/index.html"), "/index.html");
  EXPECT_EQ(context.assets.resolve("/"), "/index.html");
  EXPECT_FALSE(context.assets.resolve("/app.js").has_value());

  webshell::Result<webshell::ServedAsset> page = context.assets.load("/index.html");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page.value().content_type, "text/html");
  const std::string& html = page.value().bytes;
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  const size_t comment = html.find("<!--");
  const size_t comment_end = html.find("-->");
  ASSERT_NE(comment, std::string::npos);
  ASSERT_NE(comment_end, std::string::npos);
  EXPECT_LT(comment, comment_end);
  // Nothing outside the comment but the bare document.
  EXPECT_EQ(html.substr(comment_end + 3), "\n<html><body></body></html>\n");
  for (const char* absent : {"<script", "<style", "<title", "<SCRIPT", "<TITLE", "<STYLE"})
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;
}

TEST(AppContext, AppManifestHasTheTwelveRecordsInByteOrder) {
  // The application's manifest is present, first among those the table is resolved from.
  const std::vector<webshell::Manifest> manifests = permission_manifests();
  ASSERT_FALSE(manifests.empty());
  const webshell::Manifest& manifest = manifests.front();
  EXPECT_EQ(manifest.key, "__app-acl__");
  EXPECT_TRUE(manifest.sets.empty());
  const std::vector<std::string> expected = {
      "allow-korvi-update-begin", "allow-korvi-update-chunk", "allow-korvi-update-install",
      "allow-tts-available",      "allow-tts-speak",          "allow-tts-stop",
      "deny-korvi-update-begin",  "deny-korvi-update-chunk",  "deny-korvi-update-install",
      "deny-tts-available",       "deny-tts-speak",           "deny-tts-stop",
  };
  std::vector<std::string> identifiers;
  for (const webshell::PermissionRecord& record : manifest.permissions) {
    identifiers.push_back(record.identifier);
    const bool allow = record.identifier.rfind("allow-", 0) == 0;
    std::string command = record.identifier.substr(allow ? 6 : 5);
    for (char& c : command)
      if (c == '-') c = '_';
    EXPECT_EQ(record.allow, allow ? std::vector<std::string>{command} : std::vector<std::string>{})
        << record.identifier;
    EXPECT_EQ(record.deny, allow ? std::vector<std::string>{} : std::vector<std::string>{command})
        << record.identifier;
  }
  EXPECT_EQ(identifiers, expected);

  // The shell's manifests follow, "core" with the groups' default sets among them.
  bool has_core = false;
  for (const webshell::Manifest& shell_manifest : manifests) has_core |= shell_manifest.key == "core";
  EXPECT_TRUE(has_core);
}

TEST(AppContext, ResolvedTableGrantsTheCommandsAndDefaultFacilitiesToThreeOrigins) {
  const webshell::Context& context = product_context();
  std::vector<std::string> keys;
  for (const auto& [key, entries] : context.acl.allowed) {
    keys.push_back(key);
    ASSERT_EQ(entries.size(), 3u) << key;
    EXPECT_EQ(entries[0].context.kind, webshell::ExecutionContext::Kind::local) << key;
    EXPECT_EQ(entries[1].context.kind, webshell::ExecutionContext::Kind::remote) << key;
    EXPECT_EQ(entries[1].context.pattern.scheme, "https") << key;
    EXPECT_EQ(entries[1].context.pattern.host, "app.korvi.io") << key;
    EXPECT_EQ(entries[1].context.pattern.port, "") << key;
    EXPECT_EQ(entries[2].context.kind, webshell::ExecutionContext::Kind::remote) << key;
    EXPECT_EQ(entries[2].context.pattern.scheme, "https") << key;
    EXPECT_EQ(entries[2].context.pattern.host, "*.korvi.io") << key;
    EXPECT_EQ(entries[2].context.pattern.port, "") << key;
    for (const webshell::ResolvedEntry& entry : entries) {
      EXPECT_EQ(entry.window_patterns, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(entry.webview_patterns.empty()) << key;
    }
  }
  const std::vector<std::string> expected = {
      "korvi_update_begin",  "korvi_update_chunk",      "korvi_update_install",
      "plugin:app|identifier", "plugin:app|name",       "plugin:app|version",
      "plugin:event|emit",   "plugin:event|emit_to",    "plugin:event|listen",
      "plugin:event|unlisten", "tts_available",         "tts_speak",
      "tts_stop",
  };
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(context.acl.denied.empty());
}

TEST(AppContext, ExtraRemotePatternsFollowThePlatformOnes) {
  const webshell::Context context =
      build_app_context({"panel.example.org", "example.org", {{"http", "127.0.0.1", "8123"}}});
  const auto row = context.acl.allowed.find("tts_speak");
  ASSERT_NE(row, context.acl.allowed.end());
  ASSERT_EQ(row->second.size(), 4u);
  EXPECT_EQ(row->second[1].context.pattern.host, "panel.example.org");
  EXPECT_EQ(row->second[2].context.pattern.host, "*.example.org");
  EXPECT_EQ(row->second[3].context.pattern.scheme, "http");
  EXPECT_EQ(row->second[3].context.pattern.host, "127.0.0.1");
  EXPECT_EQ(row->second[3].context.pattern.port, "8123");

  const auto admits = [&](const char* url) {
    return !webshell::admit(context.acl, "tts_speak", {false, url, "main", "main"}).empty();
  };
  EXPECT_TRUE(admits("http://127.0.0.1:8123/test.html"));
  EXPECT_FALSE(admits("http://127.0.0.1:8124/test.html"));
  EXPECT_FALSE(admits("http://127.0.0.1/test.html"));
  EXPECT_FALSE(admits("https://127.0.0.1:8123/test.html"));
}

}  // namespace
}  // namespace korvi::config
