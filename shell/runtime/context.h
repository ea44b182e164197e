// The application context: everything the shell needs to know about an application
// before any window exists, and nothing it does not read. Built once by the application and
// handed to the shell whole. Plain data: no toolkit type in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/channel/page_api_names.h"
#include "shell/core/assets.h"
#include "shell/core/semver.h"
#include "shell/core/ui_texts.h"
#include "shell/permissions/acl.h"

namespace webshell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain identity; names the per-user data directories
};

struct AppSettings {
  bool global_page_api = true;   // publish the page API object in every top-level document
  bool developer_tools = false;  // the web inspector, from the context menu and Ctrl+Shift+I
};

struct SecurityPolicy {
  std::optional<std::string> content_security_policy;  // added to served assets when set
};

// What the page's application facility reports.
struct PackageInfo {
  std::string name;
  SemVer version;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, 4 bytes per pixel
};

struct Context {
  Identity identity;
  AppSettings app;
  SecurityPolicy security;
  PackageInfo package;
  std::optional<RgbaImage> default_window_icon;  // 32 x 32
  std::vector<RgbaImage> other_window_icons;     // the same at other sizes, for larger and 2x places
  AssetTable assets;
  ResolvedTable acl;  // the permission data, resolved: what may be called from where
  std::vector<std::string> page_api_scripts;
  PageApiNames page_api_names;  // the names that page_api_scripts and the relay share
  Localization localization;    // the languages and catalogs of the shell's own texts
};

}  // namespace webshell
