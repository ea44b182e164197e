#include "config/app_context.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "config/build_settings.h"
#include "shell/facilities.h"
#include "shell/fatal.h"
#include "shell/semver.h"

extern "C" const unsigned char korvi_window_icon_rgba[];
extern "C" const std::size_t korvi_window_icon_rgba_size;
extern "C" const unsigned char korvi_index_html[];
extern "C" const std::size_t korvi_index_html_size;
extern "C" const std::size_t korvi_index_html_original_size;

namespace korvi::config {
namespace {

constexpr const char* kProductName = "Korvi-waste-management";
constexpr const char* kVersion = "1.0.0";
constexpr const char* kIdentifier = "io.korvi.desktop.waste-management";
constexpr int kIconSide = 32;

// The context is built on the start-up construction thread, where nothing could recover
// from a fault: report it and stop at once.
using webshell::fatal;

webshell::PackageInfo package_info() {
  webshell::Result<webshell::SemVer> version = webshell::parse_semver(kVersion);
  if (!version) fatal("invalid application version", version.error());
  return {kProductName, std::move(version).value(), "Korvi",
          "Korvi desktop standalone \u2014 waste-management", "korvi_waste_management"};
}

webshell::RgbaImage window_icon() {
  constexpr std::size_t expected = std::size_t{kIconSide} * kIconSide * 4;
  if (korvi_window_icon_rgba_size != expected)
    fatal("invalid embedded window icon",
          std::to_string(korvi_window_icon_rgba_size) + " bytes instead of " + std::to_string(expected));
  return {kIconSide, kIconSide,
          std::vector<std::uint8_t>(korvi_window_icon_rgba, korvi_window_icon_rgba + korvi_window_icon_rgba_size)};
}

// The permission of `command` that allows it ("allow-tts-speak").
std::string allow_permission(const std::string& command) {
  for (const webshell::PermissionRecord& record : webshell::command_permissions(command))
    if (!record.allow.empty()) return record.identifier;
  fatal("no allow permission for command", command);
}

webshell::AssetTable embedded_assets() {
  webshell::AssetTable assets;
  assets.add("/index.html", {korvi_index_html, korvi_index_html_size, korvi_index_html_original_size, true});
  return assets;
}

}  // namespace

ContextOptions product_context_options() { return {build::kAppHost, build::kPlatformDomain, {}}; }

std::vector<std::string> app_command_names() {
  return {"korvi_update_begin", "korvi_update_chunk", "korvi_update_install",
          "tts_available",      "tts_speak",          "tts_stop"};
}

webshell::Manifest app_manifest() {
  webshell::Manifest manifest{webshell::kAppManifestKey, {}, {}};
  for (const std::string& command : app_command_names())
    for (webshell::PermissionRecord& record : webshell::command_permissions(command))
      manifest.permissions.push_back(std::move(record));
  std::sort(manifest.permissions.begin(), manifest.permissions.end(),
            [](const auto& a, const auto& b) { return a.identifier < b.identifier; });
  return manifest;
}

webshell::Capability app_capability(const ContextOptions& options) {
  webshell::Capability capability;
  capability.windows = {"main"};
  capability.local = true;
  capability.remote_urls = {{"https", options.app_host, ""}, {"https", "*." + options.platform_domain, ""}};
  capability.remote_urls.insert(capability.remote_urls.end(), options.extra_remote_patterns.begin(),
                                options.extra_remote_patterns.end());
  capability.permissions = {"core:default"};
  for (const std::string& command : app_command_names())
    capability.permissions.push_back(allow_permission(command));
  return capability;
}

webshell::Context build_app_context(const ContextOptions& options) {
  webshell::Context context;
  context.identity = {kProductName, kVersion, kIdentifier};
  context.app.global_page_api = true;
  context.app.register_application_id = false;
  context.security.content_security_policy.reset();
  context.security.freeze_prototype = false;
  context.icon_list = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png",
                       "icons/icon.ico"};
  context.package = package_info();
  context.default_window_icon = window_icon();
  context.assets = embedded_assets();

  context.manifests.push_back(app_manifest());
  for (webshell::Manifest& manifest : webshell::shell_manifests()) context.manifests.push_back(std::move(manifest));
  context.app_manifest_present = true;

  webshell::Result<webshell::ResolvedTable> table =
      webshell::resolve_capabilities(context.manifests, {app_capability(options)});
  if (!table) fatal("invalid application capability", table.error());
  context.acl = std::move(table).value();

  context.page_api_scripts = {webshell::page_api_script()};
  return context;
}

}  // namespace korvi::config
