#include "shell/browser/pages/web_process_recovery.h"

#include <string>

#include "shell/browser/pages/crash_page.h"
#include "shell/browser/pages/load_failures.h"

namespace webshell {
namespace {

// A second stop within this time is taken as a page that cannot run here; reloading it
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

WebProcessRecovery::WebProcessRecovery(WebKitWebView* view, LoadFailures& loads, const UiTexts& texts)
    : view_(view), loads_(loads), texts_(texts) {
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     static_cast<WebProcessRecovery*>(data)->terminated(reason);
                   }),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<WebProcessRecovery*>(data)->load_finished();
                   }),
                   this);
}

WebProcessRecovery::~WebProcessRecovery() { g_signal_handlers_disconnect_by_data(view_, this); }

void WebProcessRecovery::terminated(WebKitWebProcessTerminationReason reason) {
  const std::int64_t now = g_get_monotonic_time();
  const bool repeated = last_stop_us_ && now - *last_stop_us_ < kRepeatWindowUs;
  last_stop_us_ = now;
  const char* current = webkit_web_view_get_uri(view_);
  const std::string uri = current ? current : "";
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

}  // namespace webshell
