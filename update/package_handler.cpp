/*
 * Asks GIO for the default application for Debian packages and answers no when there is none or
 * when it counts as a web browser. The GIO calls stay in desktop_installs_debian_packages, while
 * is_web_browser judges plain strings.
 */
#include "update/package_handler.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "shell/core/gobject_ptr.h"

namespace korvi::update {

bool is_web_browser(std::string_view categories, const std::vector<std::string>& mime_types) {
  while (!categories.empty()) {
    const std::size_t end = categories.find(';');
    // Entries are compared whole, so a longer name that merely contains "WebBrowser" does not
    // match. A closing ";" leaves an empty rest, which ends the loop.
    if (categories.substr(0, end) == "WebBrowser") return true;
    if (end == std::string_view::npos) break;
    categories.remove_prefix(end + 1);
  }
  for (const std::string& type : mime_types) {
    if (type == "x-scheme-handler/http" || type == "x-scheme-handler/https") return true;
  }
  return false;
}

bool desktop_installs_debian_packages() {
  const auto handler = webshell::GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(kDebianPackageType, FALSE));
  if (!handler) {
    g_message("no default application for %s", kDebianPackageType);
    return false;
  }
  std::string categories;
  std::vector<std::string> types;
  // Only desktop entries have categories; for another kind of handler the string stays empty and
  // the supported types alone decide.
  if (G_IS_DESKTOP_APP_INFO(handler.get())) {
    if (const char* listed = g_desktop_app_info_get_categories(G_DESKTOP_APP_INFO(handler.get()))) categories = listed;
  }
  if (const char* const* supported = g_app_info_get_supported_types(handler.get())) {
    for (; *supported; ++supported) types.emplace_back(*supported);
  }
  if (is_web_browser(categories, types)) {
    g_message("the default application for %s is a web browser (%s)", kDebianPackageType,
              g_app_info_get_id(handler.get()) ? g_app_info_get_id(handler.get()) : "unnamed");
    return false;
  }
  return true;
}

}  // namespace korvi::update
