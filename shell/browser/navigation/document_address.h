// Which document a web view shows now, by the address its own main resource names: what
// permission prompts judge a request by. The error page lives at about:blank with an opaque
// origin, so it is never taken for the page that failed.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/browser/document_lifecycle.h"

namespace webshell {

class DocumentAddress {
 public:
  DocumentAddress(WebKitWebView* view, DocumentLifecycle& lifecycle);
  ~DocumentAddress() = default;
  DocumentAddress(const DocumentAddress&) = delete;
  DocumentAddress& operator=(const DocumentAddress&) = delete;

  // Empty before the first document commits.
  const std::optional<std::string>& current() const { return address_; }
  // Counts the documents committed so far: a different count is a different document.
  unsigned long generation() const { return generation_; }

 private:
  WebKitWebView* view_;
  std::optional<std::string> address_;
  unsigned long generation_ = 0;
};

}  // namespace webshell
