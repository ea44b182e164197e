/*
 * On each commit, counts a new generation and copies the main resource's address, or clears it so
 * that no earlier document's address lingers.
 */
#include "shell/browser/navigation/document_address.h"

namespace webshell {

DocumentAddress::DocumentAddress(WebKitWebView* view, DocumentLifecycle& lifecycle) : view_(view) {
  lifecycle.on_committed([this] {
    ++generation_;
    WebKitWebResource* main = webkit_web_view_get_main_resource(view_);
    const char* uri = main ? webkit_web_resource_get_uri(main) : nullptr;
    if (uri)
      address_ = uri;
    else
      address_.reset();
  });
}

}  // namespace webshell
