/*
 * Runs the shell, its page scripts and a loopback HTTP server on one thread, all driven by GLib's
 * default main context. Nothing is served, loaded or answered unless that context is iterated, so
 * the waiting helpers all come down to iterating it until a flag or condition changes. A test sets
 * up the server first, since the shell is built to admit the server's port, then opens a window
 * and exchanges JSON with its page. What the server saw and what the default command handler
 * received is recorded for the test to read afterwards.
 */
#include "harness.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "config/app_context.h"
#include "shell/runtime/application.h"

namespace e2e {

webshell::Localization product_localization();

LoopbackServer::LoopbackServer() : server_(soup_server_new(nullptr, nullptr)) {
  soup_server_add_handler(server_, nullptr, &LoopbackServer::handle, this, nullptr);
  GError* error = nullptr;
  // Port 0 lets the system choose a free port, which is then read back from the listening URI. A
  // failure ends the program, as g_error aborts.
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    g_error("cannot listen on loopback: %s", error->message);
  }
  GSList* uris = soup_server_get_uris(server_);
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LoopbackServer::~LoopbackServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

void LoopbackServer::serve(const std::string& path, Page page) {
  // The page is held by the handler and copied out for each request; the query is ignored.
  // Registering a path again replaces its route.
  routes_[path] = [page = std::move(page)](const std::string&) { return page; };
}

void LoopbackServer::serve_dynamic(const std::string& path, std::function<Page(const std::string&)> handler) {
  routes_[path] = std::move(handler);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackServer::other_origin_url(const std::string& path) const {
  return "http://localhost:" + std::to_string(port_) + path;
}

// Requests that were answered 404 count too, and the query is no part of the key: /a?x=1 and
// /a?x=2 make two hits of /a.
int LoopbackServer::hits(const std::string& path) const {
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

std::vector<std::string> LoopbackServer::bodies(const std::string& path) const {
  auto it = bodies_.find(path);
  return it == bodies_.end() ? std::vector<std::string>{} : it->second;
}

std::string LoopbackServer::request_header(const std::string& path, const std::string& name) const {
  auto request = request_headers_.find(path);
  if (request == request_headers_.end()) return {};
  auto header = request->second.find(name);
  return header == request->second.end() ? std::string() : header->second;
}

// Registered without a path, so it receives the requests for every path. It records the request
// before looking for a route, so an unregistered path still leaves its hits, bodies and headers
// behind.
void LoopbackServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  auto* self = static_cast<LoopbackServer*>(data);
  self->hits_[path]++;
  SoupMessageBody* request = soup_server_message_get_request_body(message);
  // An empty body leaves no entry, so bodies() can be shorter than hits() for the same path.
  if (request && request->length > 0) self->bodies_[path].emplace_back(request->data, size_t(request->length));
  SoupMessageHeaders* asked = soup_server_message_get_request_headers(message);
  for (const char* name : {"Accept-Language", "User-Agent"}) {
    const char* value = soup_message_headers_get_one(asked, name);
    self->request_headers_[path][name] = value ? value : "";
  }
  auto route = self->routes_.find(path);
  if (route == self->routes_.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  const char* query = g_uri_get_query(soup_server_message_get_uri(message));
  Page page = route->second(query ? query : "");
  soup_server_message_set_status(message, page.status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // Keeps the engine from answering a repeated load out of its cache, which would leave hits() and
  // the recorded headers behind. Page headers are appended after it, not put in its place.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  for (const auto& [name, value] : page.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The body has to be copied: `page` is gone when this function returns, while libsoup sends the
  // response later.
  soup_server_message_set_response(message, page.content_type.c_str(), SOUP_MEMORY_COPY, page.body.data(),
                                   page.body.size());
}

GtkWidget* find_widget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches) {
  if (matches(root)) return root;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(root)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    // The search stops at the first match. Only the list is freed, as the container keeps its
    // children.
    for (GList* at = children; at && !found; at = at->next) found = find_widget(GTK_WIDGET(at->data), matches);
    g_list_free(children);
  }
  return found;
}

GtkWidget* named_widget(GtkWidget* root, const char* name) {
  return find_widget(root, [name](GtkWidget* widget) { return g_strcmp0(gtk_widget_get_name(widget), name) == 0; });
}

GtkWidget* download_row(GtkWidget* root, const std::string& name) {
  GtkWidget* label = find_widget(root, [&name](GtkWidget* widget) {
    // The text must match in full, and the row is taken to be the label's direct parent.
    return GTK_IS_LABEL(widget) && gtk_label_get_text(GTK_LABEL(widget)) == name;
  });
  return label ? gtk_widget_get_parent(label) : nullptr;
}

Json js(WebKitWebView* view, const std::string& body) {
  auto value = run_js(view, body);
  // A failed expectation does not end the test, so the caller goes on with null and may report
  // further mismatches.
  EXPECT_TRUE(value.ok()) << value.error();
  return value.ok() ? value.value() : Json();
}

bool wait_for_js(WebKitWebView* view, const std::string& expression, int timeout_ms) {
  return wait_until(
      [&] {
        // An expression that throws, say because an element is not there yet, counts as not true
        // yet, and so does a script that fails during a navigation. Each check waits inside run_js
        // with that function's own limit of 10 seconds, so the whole wait can outlast
        // `timeout_ms`: a check begun at 14.9 s of 15 may end near 24.9 s.
        auto value = run_js(view, "try { return Boolean(" + expression + "); } catch (e) { return false; }");
        return value.ok() && value.value() == true;
      },
      timeout_ms);
}

// The list holds borrowed pointers, so a widget found here may be used only until its window is
// destroyed.
std::vector<GtkWidget*> shown_windows_named(const char* name) {
  std::vector<GtkWidget*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(w->data)), name) == 0 && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found.push_back(GTK_WIDGET(w->data));
  g_list_free(windows);
  return found;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Block in the main loop instead of polling, with a tick so that conditions that change
  // outside it (a child process, a file) are looked at again soon.
  const guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = true;
  // The condition is tested before the clock, so it is looked at least once even with a timeout of
  // 0, and a change made by the last iteration still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      met = false;
      break;
    }
    // This call blocks until some source is ready; the tick is what brings it back to check the
    // deadline when nothing else happens.
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return met;
}

// There is no timeout here. The timer writes to a local variable, which works because the loop
// cannot end before the timer has fired and removed itself.
void run_timers_due_within(int ms) {
  bool fired = false;
  g_timeout_add(
      guint(ms),
      +[](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  while (!fired) g_main_context_iteration(nullptr, TRUE);
}

webshell::Result<Json> run_js(WebKitWebView* view, const std::string& body, const char* world, int timeout_ms) {
  struct Outcome {
    bool done = false;
    std::optional<std::string> json;
    std::string error;
  };
  // The result is shared between this function and the callback. After a timeout the script is not
  // cancelled, and its callback may still come later; the reference in `keep` then gives it a live
  // object to write to.
  auto outcome = std::make_shared<Outcome>();
  auto* keep = new std::shared_ptr<Outcome>(outcome);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes over the reference allocated for the callback, so that it is released on the
        // success and the failure path alike.
        std::unique_ptr<std::shared_ptr<Outcome>> out(static_cast<std::shared_ptr<Outcome>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          (*out)->error = error ? error->message : "no result";
          if (error) g_error_free(error);
        } else {
          // Undefined has no JSON form, so a script that returns nothing is reported as null and
          // not as a failure.
          if (jsc_value_is_undefined(value)) {
            (*out)->json = "null";
          } else {
            gchar* text = jsc_value_to_json(value, 0);
            (*out)->json = text ? text : "null";
            g_free(text);
          }
          g_object_unref(value);
        }
        (*out)->done = true;
      },
      keep);
  if (!wait_until([&] { return outcome->done; }, timeout_ms)) return webshell::Failure{"script timed out"};
  if (!outcome->json) return webshell::Failure{outcome->error};
  return Json::parse(*outcome->json);
}

bool wait_for_load(WebKitWebView* view, int timeout_ms) {
  // Only a finish signalled after this point is seen, so call it before the main context has run
  // the load to its end. WebKit signals the finish for a failed load too: true means that loading
  // ended, not that the page arrived.
  bool finished = false;
  const gulong handler =
      g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                       }),
                       &finished);
  const bool ok = wait_until([&] { return finished; }, timeout_ms);
  // The handler points at a local variable, so it must be gone before returning, on a timeout as
  // well.
  g_signal_handler_disconnect(view, handler);
  return ok;
}

// The view must be realized, since the events are addressed to its GDK window. `mods` is passed on
// as given: a key that needs Shift does not get it added.
bool press_key(WebKitWebView* view, guint keyval, GdkModifierType mods) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDisplay* display = gdk_window_get_display(surface);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count)) return false;
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so each event needs one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(surface));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = mods;
    event->key.keyval = keyval;
    event->key.hardware_keycode = guint16(keys[0].keycode);
    event->key.group = guint8(keys[0].group);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
  return true;
}

bool save_screenshot(const std::string& path) {
  GdkWindow* root = gdk_get_default_root_window();
  // Captures the root window, so whatever else is on the screen is in the picture.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return false;
  const bool ok = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return ok;
}

TestApp::TestApp(const LoopbackServer& server, webshell::CommandHandler handler,
                 const std::function<void(webshell::Context&)>& adjust_context) {
  korvi::config::ContextOptions options = korvi::config::product_context_options();
  options.test_only_remote_patterns.push_back({"http", "127.0.0.1", std::to_string(server.port())});
  if (!handler) {
    // The handler holds its own reference to the record, so it does not depend on this object's
    // lifetime. A raw payload of 3 bytes is recorded as "bytes:3", any other body as its JSON
    // text. With a handler of the test's own, calls() stays empty.
    handler = [calls = calls_](webshell::CommandCall& call) {
      std::string body = std::holds_alternative<webshell::Bytes>(call.body)
                             ? "bytes:" + std::to_string(std::get<webshell::Bytes>(call.body).data.size())
                             : std::get<webshell::Json>(call.body).dump();
      calls->push_back({call.name, body});
      call.answer.resolve({{"echo", call.name}});
      return true;
    };
  }
  webshell::AppBuilder builder;
  builder.invoke_handler(std::move(handler));
  webshell::Context context = korvi::config::build_app_context(options);
  context.localization.catalog_dir = product_localization().catalog_dir;
  // Runs after the harness's own changes, so a test can override these too, the catalog directory
  // included.
  if (adjust_context) adjust_context(context);
  auto runtime = builder.build(std::move(context));
  if (!runtime) g_error("cannot build the shell: %s", runtime.error().c_str());
  runtime_ = std::move(runtime).value();
}

TestApp::~TestApp() {
  // Shutdown comes before the wait, because the context cannot go while open windows hold it.
  // Without any opened window the reference is null and there is nothing to wait for.
  runtime_->shutdown();
  // The next test starts once the engine has torn these views down: the context goes when
  // the last view that held it has been finalized.
  if (web_context_.get() && !wait_until([this] { return !web_context_.get(); }))
    g_warning("the web context outlived its views");
}

webshell::Status TestApp::open(const webshell::PageLocation& page, const std::string& label,
                               std::vector<std::string> init_scripts) {
  webshell::WindowOptions options;
  options.label = label;
  options.title = "test window " + label;
  options.width = 800;
  options.height = 600;
  options.page = page;
  options.init_scripts = std::move(init_scripts);
  webshell::Status status = runtime_->create_window(options);
  if (!status) return status;
  // Taken from the first window opened and held weakly, so that this object does not itself keep
  // the context alive and defeat the destructor's wait.
  if (!web_context_.get()) {
    web_context_.set(webkit_web_view_get_context(view(label)));
  }
  // The returned status speaks of creating the window only; a load that fails or times out does
  // not show in it.
  wait_for_load(view(label));
  return status;
}

WebKitWebView* TestApp::view(const std::string& label) const {
  return static_cast<WebKitWebView*>(runtime_->web_view(label));
}

GtkWindow* TestApp::window(const std::string& label) const {
  return static_cast<GtkWindow*>(runtime_->gtk_window(label));
}

std::string build_dir() { return KORVI_E2E_BUILD_DIR; }

webshell::Localization product_localization() {
  webshell::Localization localization =
      korvi::config::build_app_context(korvi::config::product_context_options()).localization;
  // The test programs sit deeper in the build tree than the product's program.
  localization.catalog_dir = build_dir() + "/share/locale";
  return localization;
}

const webshell::UiTexts& product_texts() {
  // Built at the first call and kept for the rest of the program, so the returned reference stays
  // valid between tests.
  static const webshell::UiTexts texts(product_localization());
  return texts;
}

}  // namespace e2e
