#include "shell/browser/navigation/document_address.h"

namespace webshell {

DocumentAddress::DocumentAddress(WebKitWebView* view) : view_(view) {
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     auto* self = static_cast<DocumentAddress*>(data);
                     ++self->generation_;
                     WebKitWebResource* main = webkit_web_view_get_main_resource(view);
                     const char* uri = main ? webkit_web_resource_get_uri(main) : nullptr;
                     if (uri)
                       self->address_ = uri;
                     else
                       self->address_.reset();
                   }),
                   this);
}

DocumentAddress::~DocumentAddress() { g_signal_handlers_disconnect_by_data(view_, this); }

}  // namespace webshell
