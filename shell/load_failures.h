// Failed top-level loads of one web view: the error page in their place, a retry when the
// network comes back, and which document the view shows now.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/error_page.h"

namespace webshell {

class LoadFailures {
 public:
  explicit LoadFailures(WebKitWebView* view);
  ~LoadFailures();
  LoadFailures(const LoadFailures&) = delete;
  LoadFailures& operator=(const LoadFailures&) = delete;

  bool showing_error_page() const { return showing_error_; }
  // Loads the failed address again; false when no error page is shown.
  bool retry();

  // The address of the document now shown, as its own main resource names it; empty while
  // the error page is shown or before the first document. The error page lives at
  // about:blank with an opaque origin, so it is never taken for the page that failed.
  const std::optional<std::string>& document_url() const { return document_url_; }

 private:
  void show(FailedLoad failure);
  void committed();
  void network_changed(bool available);

  WebKitWebView* view_;
  std::optional<FailedLoad> failed_;
  bool error_page_requested_ = false;  // asked for, not yet committed
  bool showing_error_ = false;
  std::optional<std::string> document_url_;
  guint retry_source_ = 0;
};

}  // namespace webshell
