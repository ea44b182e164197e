/*
 * Hands addresses to the desktop's default application and reports launches that fail.
 * open_in_default_browser lets web addresses alone through, then launch_default_handler starts the
 * launch without waiting for it; launched gets the result later and passes a failure to the one
 * handler set for the process.
 */
#include "shell/browser/external_links.h"

#include <gio/gio.h>

#include <memory>

#include "shell/browser/user_activation.h"
#include "shell/core/url.h"
#include "shell/core/weak_ref.h"

namespace webshell {
namespace {

LaunchFailed failure_handler = nullptr;

struct Launch {
  WeakRef<GtkWidget> near;
  LaunchFailure failure;
};

// GIO says "not supported" or "not found" when no application takes the address; anything
// else is a program that was there and did not start.
bool nothing_set_up(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
}

// Takes ownership of the Launch, freed on both ways out. A failure goes to the handler only while
// the near widget still lives and a handler is set; the log gets it in any case.
void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) return;
  g_warning("no desktop application took an address handed over: %s", error->message);
  launch->failure.no_handler = nothing_set_up(error);
  if (auto near = launch->near.get(); near && failure_handler) failure_handler(near.get(), launch->failure);
}

}  // namespace

void set_launch_failure_handler(LaunchFailed handler) { failure_handler = handler; }

bool opens_in_default_browser(std::string_view uri) {
  const Result<UrlParts> parsed = parse_url(uri);
  if (!parsed) return false;
  const UrlParts& parts = parsed.value();
  return (parts.scheme == "http" || parts.scheme == "https") && !parts.host.empty();
}

void launch_default_handler(const std::string& uri, LaunchKind kind, GtkWidget* near) {
  GdkDisplay* display = near ? gtk_widget_get_display(near) : gdk_display_get_default();
  g_autoptr(GdkAppLaunchContext) context = display ? gdk_display_get_app_launch_context(display) : nullptr;
  // no_handler starts as false and is settled in launched, once the error is known.
  auto* launch = new Launch{WeakRef<GtkWidget>(near), {kind, false, uri}};
  g_app_info_launch_default_for_uri_async(uri.c_str(), context ? G_APP_LAUNCH_CONTEXT(context) : nullptr, nullptr,
                                          launched, launch);
}

bool open_in_default_browser(const std::string& uri, GtkWidget* near) {
  if (!opens_in_default_browser(uri)) {
    g_info("refused to open an address that is not a web address");
    return false;
  }
  // Comes after the check, so a refused address spends no user action.
  if (near) spend_user_action(near);
  launch_default_handler(uri, LaunchKind::web_page, near);
  return true;
}

}  // namespace webshell
