#include "shell/browser/external_links.h"

#include <gio/gio.h>

#include "shell/core/url.h"

namespace webshell {

bool opens_in_default_browser(std::string_view uri) {
  const Result<UrlParts> parsed = parse_url(uri);
  if (!parsed) return false;
  const UrlParts& parts = parsed.value();
  return (parts.scheme == "http" || parts.scheme == "https") && !parts.host.empty();
}

bool open_in_default_browser(const std::string& uri, GtkWidget* near) {
  if (!opens_in_default_browser(uri)) {
    g_info("refused to open an address that is not a web address");
    return false;
  }
  GdkDisplay* display = near ? gtk_widget_get_display(near) : gdk_display_get_default();
  g_autoptr(GdkAppLaunchContext) launch = display ? gdk_display_get_app_launch_context(display) : nullptr;
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), launch ? G_APP_LAUNCH_CONTEXT(launch) : nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        g_autoptr(GError) error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error))
          g_warning("cannot open the default browser: %s", error->message);
      },
      nullptr);
  return true;
}

}  // namespace webshell
