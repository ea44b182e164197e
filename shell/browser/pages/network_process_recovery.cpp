#include "shell/browser/pages/network_process_recovery.h"

#include <string_view>

namespace webshell {
namespace {

// The engine's own error for a load whose network connection went away inside the engine;
// it has no public name.
constexpr std::string_view kEngineErrorDomain = "WebKitErrorDomain";
constexpr int kEngineInternalError = 300;

bool lost_network_process(const GError* error) {
  return error && error->code == kEngineInternalError && g_quark_to_string(error->domain) == kEngineErrorDomain;
}

}  // namespace

NetworkProcessRecovery::NetworkProcessRecovery(WebKitWebView* view, DocumentLifecycle& lifecycle)
    : view_(view),
      load_failed_(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
                     return gboolean(static_cast<NetworkProcessRecovery*>(data)->load_failed(uri, error));
                   }),
                   this) {
  lifecycle.on_committed([this] { retried_ = false; });
}

// True when the load is tried again; once, so that an engine fault of another kind still
// reaches the error page.
bool NetworkProcessRecovery::load_failed(const char* uri, const GError* error) {
  if (retried_ || !uri || !lost_network_process(error)) return false;
  retried_ = true;
  g_message("a load failed inside the engine, as when its network process ended; trying it once more");
  webkit_web_view_load_uri(view_, uri);
  return true;
}

}  // namespace webshell
