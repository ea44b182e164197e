#include "config/app_context.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "config/build_settings.h"
#include "config/window_icons.h"
#include "shell/channel/facilities.h"
#include "shell/channel/page_scripts.h"
#include "shell/core/resources.h"
#include "shell/core/fatal.h"
#include "shell/core/semver.h"

extern "C" GResource* korvi_config_resources_get_resource(void);

namespace korvi::config {
namespace {

using build::kIdentifier;
using build::kProductName;
using build::kVersion;

// The context is built on the start-up construction thread, where nothing could recover
// from a fault: report it and stop at once.
using webshell::fatal;

webshell::PackageInfo package_info() {
  webshell::Result<webshell::SemVer> version = webshell::parse_semver(kVersion);
  if (!version) fatal("invalid application version", version.error());
  return {kProductName, std::move(version).value()};
}

webshell::SharedBytes embedded(const char* name) {
  return webshell::resource_bytes(korvi_config_resources_get_resource(), (std::string("/korvi/config/") + name).c_str());
}

// The window's texts in Persian first, then in English, from catalogs found relative to the
// running program, so that a build tree and an installed package each use their own.
webshell::Localization localization() {
  g_autofree gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  g_autofree gchar* folder = program ? g_path_get_dirname(program) : g_strdup(".");
  g_autofree gchar* catalogs = g_build_filename(folder, build::kCatalogsFromProgram, nullptr);
  return {build::kTextDomain, catalogs, {"fa", "en"}, {"fa-IR", "fa", "en"}};
}

webshell::AssetTable embedded_assets() {
  webshell::AssetTable assets;
  assets.add("/index.html", {embedded("index.html")});
  return assets;
}

}  // namespace

webshell::PageApiNames page_api_names() { return {"__KORVI_SHELL__", "__korvi_shell"}; }

ContextOptions product_context_options() { return {build::kAppHost, build::kPlatformDomain, {}}; }

ProductRecord product_record() {
  return {
      .icon_list = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png",
                    "icons/icon.ico"},
      .authors = "Korvi",
      .description = "Korvi desktop standalone \u2014 waste-management",
      .internal_name = "korvi_waste_management",
      .register_application_id = false,
      .freeze_prototype = false,
  };
}

std::vector<std::string> app_command_names() {
  std::vector<std::string> names;
  for (const app::NativeCommand& command : app::native_commands()) names.emplace_back(command.name);
  return names;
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

std::vector<webshell::Manifest> permission_manifests() {
  std::vector<webshell::Manifest> manifests{app_manifest()};
  for (webshell::Manifest& manifest : webshell::shell_manifests()) manifests.push_back(std::move(manifest));
  return manifests;
}

webshell::Capability app_capability(const ContextOptions& options) {
  webshell::Capability capability;
  capability.windows = {"main"};
  capability.local = true;
  capability.remote_urls = {{"https", options.app_host, ""}, {"https", "*." + options.platform_domain, ""}};
  capability.remote_urls.insert(capability.remote_urls.end(), options.test_only_remote_patterns.begin(),
                                options.test_only_remote_patterns.end());
  capability.permissions = {"core:default"};
  for (const app::NativeCommand& command : app::native_commands())
    capability.permissions.emplace_back(command.permission);
  return capability;
}

webshell::Context build_app_context(const ContextOptions& options) {
  webshell::Context context;
  context.identity = {kProductName, kVersion, kIdentifier};
  context.app.global_page_api = true;
  context.app.developer_tools = build::kDeveloperTools;
  context.security.content_security_policy.reset();
  context.package = package_info();
  for (webshell::RgbaImage& icon : window_icons()) {
    if (icon.width == kDefaultWindowIconSize)
      context.default_window_icon = std::move(icon);
    else
      context.other_window_icons.push_back(std::move(icon));
  }
  context.assets = embedded_assets();

  webshell::Result<webshell::ResolvedTable> table =
      webshell::resolve_capabilities(permission_manifests(), {app_capability(options)});
  if (!table) fatal("invalid application capability", table.error());
  context.acl = std::move(table).value();

  context.page_api_names = page_api_names();
  context.page_api_scripts = {webshell::page_api_script(context.page_api_names)};
  context.localization = localization();
  return context;
}

}  // namespace korvi::config
