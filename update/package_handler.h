// Whether the desktop can install a Debian package that `xdg-open` is handed. Without a
// package installer, desktops pass the file to whatever takes it, often a web browser, and
// the update would end the program with nothing installed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvi::update {

inline constexpr const char* kDebianPackageType = "application/vnd.debian.binary-package";
inline constexpr const char* kNoPackageInstaller = "no installer for Debian packages on this desktop";

// A web browser by its desktop entry: the WebBrowser category (entries list categories
// separated by ";"), or a handler of http or https addresses.
bool is_web_browser(std::string_view categories, const std::vector<std::string>& mime_types);

// Whether GIO's default application for Debian packages exists and is no web browser.
bool desktop_installs_debian_packages();

}  // namespace korvi::update
