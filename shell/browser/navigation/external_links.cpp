/*
 * Starts desktop applications for addresses without waiting, and words the failures. A launch
 * travels as a heap-allocated record through GIO to the completion callback, which frees it and
 * passes a failure to the one registered handler. The notice text is built separately from that
 * failure record.
 */
#include "shell/browser/navigation/external_links.h"

#include <gio/gio.h>

#include <memory>

#include "shell/browser/navigation/user_activation.h"
#include "shell/core/url.h"
#include "shell/core/weak_ref.h"

namespace webshell {
namespace {

// One handler for the whole process; while it is null, failures are only logged.
LaunchFailed failure_handler = nullptr;

// Holds the widget weakly, since the window may close before the launch finishes.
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

void launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes ownership back from launch_default_handler, so the record is freed on success and
  // failure alike.
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) return;
  g_warning("no desktop application took an address handed over: %s", error->message);
  launch->failure.no_handler = nothing_set_up(error);
  if (auto near = launch->near.get(); near && failure_handler) failure_handler(near.get(), launch->failure);
}

// The file or folder name of a file:// address, as the user knows it.
std::string shown_path(const std::string& uri, bool whole) {
  g_autofree gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (!path) return uri;
  if (whole) return path;
  g_autofree gchar* name = g_path_get_basename(path);
  return name;
}

std::string scheme_kind(const std::string& uri) {
  const char* scheme = g_uri_peek_scheme(uri.c_str());
  return scheme ? std::string(scheme) + ":" : std::string("?");
}

}  // namespace

std::string launch_failure_notice(const LaunchFailure& failure, const UiTexts& texts) {
  const char* message = nullptr;
  std::string named;
  switch (failure.kind) {
    case LaunchKind::web_page:
      message = failure.no_handler ? N_("No web browser is set up to open %s. The address is on the clipboard.")
                                   : N_("The web browser could not be started for %s. The address is on the clipboard.");
      named = failure.address;
      break;
    case LaunchKind::desktop_link:
      message = failure.no_handler ? N_("No application is set up to open %s links.")
                                   : N_("The application for %s links could not be started.");
      named = scheme_kind(failure.address);
      break;
    case LaunchKind::downloaded_file:
      message = failure.no_handler ? N_("No application is set up to open %s.")
                                   : N_("The application for %s could not be started.");
      named = shown_path(failure.address, false);
      break;
    case LaunchKind::folder:
      message = failure.no_handler ? N_("No file manager is set up to show the folder %s.")
                                   : N_("The file manager could not be started for the folder %s.");
      named = shown_path(failure.address, true);
      break;
  }
  // The same message and name are formatted once for each language index.
  return texts.lines([&](std::size_t i) { return texts.format(i, message, {named}); });
}

void set_launch_failure_handler(LaunchFailed handler) { failure_handler = handler; }

void launch_default_handler(const std::string& uri, LaunchKind kind, GtkWidget* near) {
  // The launch context comes from the widget's own display, or the default one without a widget.
  // With no display at all the launch goes ahead without a context.
  GdkDisplay* display = near ? gtk_widget_get_display(near) : gdk_display_get_default();
  g_autoptr(GdkAppLaunchContext) context = display ? gdk_display_get_app_launch_context(display) : nullptr;
  // The address is copied, so the caller's string may go away. The false is provisional: launched
  // sets it once the error is known.
  auto* launch = new Launch{WeakRef<GtkWidget>(near), {kind, false, uri}};
  g_app_info_launch_default_for_uri_async(uri.c_str(), context ? G_APP_LAUNCH_CONTEXT(context) : nullptr, nullptr,
                                          launched, launch);
}

bool open_in_default_browser(const std::string& uri, GtkWidget* near) {
  // Tested before the user's action is spent, so a refused address does not use it up.
  if (!opens_in_default_browser(uri)) {
    g_info("refused to open an address that is not a web address");
    return false;
  }
  if (near) spend_user_action(near);
  launch_default_handler(uri, LaunchKind::web_page, near);
  return true;
}

}  // namespace webshell
