#include "shell/web_window.h"

#include <nlohmann/json.hpp>

#include "shell/browser_behaviours.h"
#include "shell/channel.h"
#include "shell/engine_settings.h"
#include "shell/json_text.h"
#include "shell/runtime_impl.h"

namespace webshell {
namespace {

GdkPixbuf* pixbuf_from(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                                image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}


// The shell opens no second window of its own for popups.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

std::string page_uri(const PageLocation& page) {
  if (page.kind == PageLocation::Kind::remote) return page.target;
  std::string path = page.target;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return std::string(kAssetScheme) + "://localhost" + path;
}

}  // namespace

Result<std::unique_ptr<WebWindow>> WebWindow::create(RuntimeImpl& runtime, const WindowOptions& options) {
  std::unique_ptr<WebWindow> self(new WebWindow(runtime, options.label));
  const Context& context = runtime.context();

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // Order matters: the page API exists before the application's scripts, which exist
  // before the page's own.
  if (context.app.global_page_api)
    for (const std::string& script : context.page_api_scripts)
      add_document_start_script(manager, script.c_str(), nullptr);
  install_channel(*self, manager);
  for (const std::string& script : options.init_scripts) add_document_start_script(manager, script.c_str(), nullptr);

  WebKitSettings* settings = webkit_settings_new();
  // A document restored from the back-forward cache would carry a dead token.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  apply_view_settings(settings);

  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime.web_context(),
                                             "user-content-manager", manager, "settings", settings, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  g_signal_connect(self->view_, "create", G_CALLBACK(refuse_new_view), nullptr);

  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(self->window_, options.title.c_str());
  gtk_window_set_default_size(self->window_, options.width, options.height);
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = options.min_width;
    geometry.min_height = options.min_height;
    gtk_window_set_geometry_hints(self->window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (context.default_window_icon) {
    GdkPixbuf* icon = pixbuf_from(*context.default_window_icon);
    gtk_window_set_icon(self->window_, icon);
    g_object_unref(icon);
  }
  if (options.maximized) gtk_window_maximize(self->window_);
  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->view_));

  self->destroy_handler_ = g_signal_connect(self->window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                              auto* window = static_cast<WebWindow*>(data);
                                              window->runtime().window_closed(window->label());
                                            }),
                                            self.get());
  install_browser_behaviours(*self);
  webkit_web_view_load_uri(self->view_, page_uri(options.page).c_str());
  gtk_widget_show_all(GTK_WIDGET(self->window_));
  gtk_widget_grab_focus(GTK_WIDGET(self->view_));
  return self;
}

void add_document_start_script(WebKitUserContentManager* manager, const char* source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

WebWindow::~WebWindow() {
  if (window_) {
    g_signal_handler_disconnect(window_, destroy_handler_);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void WebWindow::detach() {
  window_ = nullptr;
  view_ = nullptr;
}

std::string WebWindow::issue_document_token() {
  g_autofree gchar* token = g_uuid_string_random();
  document_token_ = token;
  listeners_.clear();
  return document_token_;
}

bool WebWindow::is_current_document(std::string_view token) const {
  return !document_token_.empty() && token == document_token_;
}

void WebWindow::unlisten(const std::string& event, std::int64_t id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  if (it->second.empty()) listeners_.erase(it);
}

void WebWindow::deliver_event(std::string_view event, const std::string& payload_json) {
  if (!view_) return;
  auto it = listeners_.find(std::string(event));
  if (it == listeners_.end()) return;
  nlohmann::ordered_json payload = nlohmann::ordered_json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) {
    g_warning("dropping an event whose payload is not JSON");
    return;
  }
  nlohmann::ordered_json message = {{"event", std::string(event)}, {"payload", std::move(payload)}};
  message["ids"] = it->second;
  deliver_to_document(*this, document_token_, message.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace webshell
