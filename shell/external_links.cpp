/*
 * Decides whether an address is an absolute http or https one with a host, and hands such an
 * address to the desktop's default handler.
 */
#include "shell/external_links.h"

#include <gio/gio.h>

namespace webshell {

bool opens_in_default_browser(std::string_view uri) {
  const std::string text(uri);
  g_autoptr(GUri) parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const bool web = g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0;
  return web && host && *host;
}

bool open_in_default_browser(const std::string& uri, GtkWidget* near) {
  if (!opens_in_default_browser(uri)) {
    g_info("refused to open an address that is not a web address");
    return false;
  }
  GdkDisplay* display = near ? gtk_widget_get_display(near) : gdk_display_get_default();
  // Without a display the launch goes ahead with no context.
  g_autoptr(GdkAppLaunchContext) launch = display ? gdk_display_get_app_launch_context(display) : nullptr;
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), launch ? G_APP_LAUNCH_CONTEXT(launch) : nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        g_autoptr(GError) error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error))
          g_warning("cannot open the default browser: %s", error->message);
      },
      nullptr);
  // True means the launch was requested; a later failure reaches only the log, through the
  // callback.
  return true;
}

}  // namespace webshell
