// Failed top-level loads of one web view: the error page in their place, and a retry when
// the network comes back.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/browser/document_lifecycle.h"
#include "shell/browser/pages/error_page.h"
#include "shell/core/signal_connection.h"

namespace webshell {

class LoadFailures {
 public:
  // `texts` outlives this.
  LoadFailures(WebKitWebView* view, DocumentLifecycle& lifecycle, const UiTexts& texts);
  ~LoadFailures();
  LoadFailures(const LoadFailures&) = delete;
  LoadFailures& operator=(const LoadFailures&) = delete;

  bool showing_error_page() const { return showing_error_; }
  // Loads the failed address again; false when no error page is shown.
  bool retry();
  // Shows `page` (a whole document) in place of `failure.uri`, which retry() loads again.
  void show_document(FailedLoad failure, const std::string& page);

 private:
  void show(FailedLoad failure);
  void committed();
  void network_changed(bool available);

  WebKitWebView* view_;
  const UiTexts& texts_;
  std::optional<FailedLoad> failed_;
  bool error_page_requested_ = false;  // asked for, not yet committed
  bool showing_error_ = false;
  guint retry_source_ = 0;
  guint countdown_source_ = 0;  // the timed retry of a server that refused or did not answer
  unsigned attempts_ = 0;       // timed retries since a page last loaded
  SignalConnections connections_;
};

}  // namespace webshell
