/*
 * Translates two signals of the web view into three lists of listeners, each run in the order of
 * subscription.
 */
#include "shell/browser/document_lifecycle.h"

namespace webshell {

// The handlers keep a bare pointer to this object, so they must be disconnected before it goes.
DocumentLifecycle::DocumentLifecycle(WebKitWebView* view) {
  connections_.add(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* self = static_cast<DocumentLifecycle*>(data);
                     // Started and redirected events are passed over. WebKit also reports finished
                     // after a failed load.
                     if (event == WEBKIT_LOAD_COMMITTED) {
                       // A listener must not subscribe to the list being run, since growing the
                       // vector invalidates this loop.
                       for (const auto& listener : self->committed_) listener();
                     } else if (event == WEBKIT_LOAD_FINISHED) {
                       for (const auto& listener : self->finished_) listener();
                     }
                   }),
                   this);
  connections_.add(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     for (const auto& listener : static_cast<DocumentLifecycle*>(data)->process_gone_) listener(reason);
                   }),
                   this);
}

}  // namespace webshell
