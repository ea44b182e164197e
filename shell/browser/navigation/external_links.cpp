#include "shell/browser/navigation/external_links.h"

#include <gio/gio.h>

#include "shell/core/url.h"

namespace webshell {
namespace {

BrowserMissing missing_handler = nullptr;

struct Launch {
  GWeakRef near;
  std::string uri;
};

}  // namespace

void set_browser_missing_handler(BrowserMissing handler) { missing_handler = handler; }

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
  auto* pending = new Launch{{}, uri};
  g_weak_ref_init(&pending->near, near);
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), launch ? G_APP_LAUNCH_CONTEXT(launch) : nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Launch*>(data);
        g_autoptr(GError) error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          g_warning("cannot open the default browser: %s", error->message);
          auto* near = static_cast<GtkWidget*>(g_weak_ref_get(&pending->near));
          if (near && missing_handler) missing_handler(near, pending->uri);
          if (near) g_object_unref(near);
        }
        g_weak_ref_clear(&pending->near);
        delete pending;
      },
      pending);
  return true;
}

}  // namespace webshell
