#include "shell/browser/pages/web_process_recovery.h"

#include <string>

#include "shell/browser/pages/crash_page.h"
#include "shell/browser/pages/load_failures.h"

namespace webshell {
namespace {

// A second crash within this time is taken as a page that cannot run here; reloading it
// again would only loop.
constexpr std::int64_t kRepeatWindowUs = std::int64_t{60} * G_USEC_PER_SEC;

const char* reason_name(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded the memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the shell";
  }
  return "ended";
}

}  // namespace

WebProcessRecovery::WebProcessRecovery(WebKitWebView* view, DocumentLifecycle& lifecycle, LoadFailures& loads,
                                       const UiTexts& texts)
    : view_(view), loads_(loads), texts_(texts) {
  lifecycle.on_process_gone([this](WebKitWebProcessTerminationReason reason) { terminated(reason); });
  lifecycle.on_finished([this] { load_finished(); });
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  if (GTK_IS_WINDOW(toplevel))
    connections_.add(toplevel, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       static_cast<WebProcessRecovery*>(data)->window_closing();
                     }),
                     this);
}

void WebProcessRecovery::terminated(WebKitWebProcessTerminationReason reason) {
  if (closing_) return;
  const char* current = webkit_web_view_get_uri(view_);
  const std::string uri = current ? current : "";
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    // The user's reload of a hung page.
    g_message("the page process of a window was ended on request; reloading the page");
    reload_when_shown_ = false;
    if (!loads_.retry()) webkit_web_view_reload(view_);
    return;
  }
  const std::int64_t now = g_get_monotonic_time();
  const bool repeated = last_crash_us_ && now - *last_crash_us_ < kRepeatWindowUs;
  last_crash_us_ = now;
  g_message("the page process of a window %s; %s", reason_name(reason),
            repeated ? "it stopped twice within a minute, so the page waits to be reloaded" : "reloading the page");
  const CrashRecovery recovery = repeated ? CrashRecovery::on_request : CrashRecovery::reloading;
  reload_when_shown_ = !repeated && !uri.empty();
  loads_.show_document({LoadProblem::web_process_gone, uri, "", GTlsCertificateFlags(0)},
                       render_crash_page(uri, recovery, texts_));
}

// The page is loaded again once the crash page is on screen, so that the user sees why the
// panel starts over.
void WebProcessRecovery::load_finished() {
  if (!reload_when_shown_ || !loads_.showing_error_page()) return;
  reload_when_shown_ = false;
  loads_.retry();
}

// A hung page process would run on for seconds after the window; one that answers is left to
// the engine's own tear-down, which first hands its last storage writes (localStorage) over.
void WebProcessRecovery::window_closing() {
  if (closing_) return;
  closing_ = true;
  if (!webkit_web_view_get_is_web_process_responsive(view_)) webkit_web_view_terminate_web_process(view_);
}

}  // namespace webshell
