#include "shell/runtime/web_window.h"

#include "shell/browser/browser_behaviours.h"
#include "shell/core/asset_origin.h"
#include "shell/core/url.h"
#include "shell/runtime/engine_settings.h"
#include "shell/runtime/spell_checking.h"
#include "shell/runtime/text_scaling.h"
#include "shell/runtime/web_context.h"

namespace webshell {
namespace {

GdkPixbuf* pixbuf_from(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                                image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}


std::string page_uri(const PageLocation& page) {
  return page.kind == PageLocation::Kind::remote ? page.target : asset_address(page.target);
}

// The web process takes a good part of start-up to launch before it asks for the page; the
// network process resolves the panel's host name meanwhile, so the first request does not
// wait for DNS.
void prefetch_host(WebKitWebContext* web_context, const PageLocation& page) {
  if (page.kind != PageLocation::Kind::remote) return;
  Result<UrlParts> url = parse_url(page.target);
  if (!url || !url.value().has_host) return;
  const std::string& host = url.value().host;
  // An address literal, IPv6 in brackets included, has nothing to resolve.
  if (host.empty() || host.front() == '[' || g_hostname_is_ip_address(host.c_str())) return;
  webkit_web_context_prefetch_dns(web_context, host.c_str());
}

ChannelSetup channel_setup(Runtime& runtime, const std::string& label) {
  const Context& context = runtime.context();
  std::weak_ptr<Runtime> weak = runtime.weak_from_this();
  return {label,
          &context.acl,
          runtime.handler(),
          runtime.handle(),
          {context.package.name, context.package.version.to_string(), context.identity.identifier},
          context.page_api_names,
          [weak](std::string_view event, const std::string& payload, const std::string& target) {
            if (auto alive = weak.lock()) alive->emit(event, payload, target);
          }};
}

}  // namespace

Result<std::unique_ptr<WebWindow>> WebWindow::create(Runtime& runtime, const WindowOptions& options) {
  std::unique_ptr<WebWindow> self(new WebWindow(runtime, options.label));
  const Context& context = runtime.context();
  prefetch_host(runtime.web_context(), options.page);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // Order matters: the page API exists before the application's scripts, which exist
  // before the page's own.
  if (context.app.global_page_api)
    for (const std::string& script : context.page_api_scripts) add_document_start_script(manager, script, nullptr);
  self->channel_ = std::make_unique<WindowChannel>(manager, channel_setup(runtime, options.label));
  for (const std::string& script : options.init_scripts) add_document_start_script(manager, script, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  // A document restored from the back-forward cache would carry a dead token.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  apply_view_settings(settings);
  apply_application_user_agent(settings, context.identity.product_name, context.identity.version);
  follow_desktop_text_scaling(settings);
  webkit_settings_set_enable_developer_extras(settings, context.app.developer_tools);

  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime.web_context(),
                                             "user-content-manager", manager, "settings", settings, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  self->channel_->attach(self->view_);
  read_dictionaries_when_needed(self->view_);
  // Calls the ended page was waiting for are answered now; the reload starts a fresh document.
  self->process_gone_ = SignalConnection(
      self->view_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        static_cast<WebWindow*>(data)->channel().page_process_gone();
      }),
      self.get());

  // One direction for all of the shell's own controls, that of the language its texts come
  // first in: a widget's own direction does not reach its children, the default does.
  const UiTexts& texts = runtime.texts();
  if (texts.count() > 0)
    gtk_widget_set_default_direction(texts.language(0).right_to_left ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(self->window_, options.title.c_str());
  gtk_window_set_default_size(self->window_, options.width, options.height);
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = options.min_width;
    geometry.min_height = options.min_height;
    gtk_window_set_geometry_hints(self->window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  // Every size there is: the window manager and the dock each take the one that fits.
  GList* icons = nullptr;
  if (context.default_window_icon) icons = g_list_append(icons, pixbuf_from(*context.default_window_icon));
  for (const RgbaImage& icon : context.other_window_icons) icons = g_list_append(icons, pixbuf_from(icon));
  if (icons) gtk_window_set_icon_list(self->window_, icons);
  g_list_free_full(icons, g_object_unref);
  if (options.maximized) gtk_window_maximize(self->window_);
  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->view_));

  self->destroyed_ = SignalConnection(self->window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                        auto* window = static_cast<WebWindow*>(data);
                                        window->runtime_.window_closed(window->label());
                                      }),
                                      self.get());
  g_autofree gchar* data_dir = g_build_filename(g_get_user_data_dir(), context.identity.identifier.c_str(), nullptr);
  const DataDirectory* directory = data_directory_of(runtime.web_context());
  install_browser_behaviours(self->view_, self->window_,
                             {&context.acl, options.label, &runtime.texts(), context.app.developer_tools, data_dir,
                              directory && directory->owned, directory ? directory->problem : std::string()});
  webkit_web_view_load_uri(self->view_, page_uri(options.page).c_str());
  gtk_widget_show_all(GTK_WIDGET(self->window_));
  gtk_widget_grab_focus(GTK_WIDGET(self->view_));
  return self;
}

WebWindow::~WebWindow() {
  if (window_) {
    destroyed_.disconnect();
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void WebWindow::detach() {
  window_ = nullptr;
  view_ = nullptr;
  channel_->attach(nullptr);
}

}  // namespace webshell
