// The engine's network process can end under a window (a crash, a kill); the engine starts a
// new one, but the page's load in progress then fails with the engine's internal error. Such
// a top-level load is tried once more before any error page, so the user sees nothing of it.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/browser/document_lifecycle.h"
#include "shell/core/signal_connection.h"

namespace webshell {

class NetworkProcessRecovery {
 public:
  // Before the view's load-failure handling (load_failures.h), which it runs ahead of.
  NetworkProcessRecovery(WebKitWebView* view, DocumentLifecycle& lifecycle);
  ~NetworkProcessRecovery() = default;
  NetworkProcessRecovery(const NetworkProcessRecovery&) = delete;
  NetworkProcessRecovery& operator=(const NetworkProcessRecovery&) = delete;

 private:
  bool load_failed(const char* uri, const GError* error);

  WebKitWebView* view_;
  bool retried_ = false;  // since the last committed load
  SignalConnection load_failed_;
};

}  // namespace webshell
