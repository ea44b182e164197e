// End-to-end harness: a loopback HTTP server, the real shell with a test capability, and
// helpers that run page scripts in the real web view and wait for what they report.
#pragma once

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/result.h"
#include "shell/core/ui_texts.h"
#include "shell/core/weak_ref.h"
#include "shell/runtime/application.h"

namespace e2e {

using Json = nlohmann::json;

// Serves registered pages on 127.0.0.1 at a free port. The same pages are reachable as
// http://localhost:<port>/ too, which is another origin.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  struct Page {
    std::string body;
    std::string content_type = "text/html";
    std::map<std::string, std::string> headers;
    int status = 200;
  };
  void serve(const std::string& path, Page page);
  void serve_html(const std::string& path, const std::string& html) {
    Page page;
    page.body = html;
    serve(path, std::move(page));
  }
  // Called for every request of the path; returns the page to send.
  void serve_dynamic(const std::string& path, std::function<Page(const std::string& query)> handler);

  int port() const { return port_; }
  std::string url(const std::string& path) const;               // http://127.0.0.1:<port><path>
  std::string other_origin_url(const std::string& path) const;  // http://localhost:<port><path>
  int hits(const std::string& path) const;
  // The bodies of the requests made to `path` (POSTed reports, for instance), in order.
  std::vector<std::string> bodies(const std::string& path) const;
  // The Accept-Language or User-Agent header of the last request for `path` ("" if none).
  std::string request_header(const std::string& path, const std::string& name) const;

 private:
  static void handle(SoupServer*, SoupServerMessage*, const char* path, GHashTable*, gpointer data);
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::map<std::string, std::function<Page(const std::string&)>> routes_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::vector<std::string>> bodies_;
  std::map<std::string, std::map<std::string, std::string>> request_headers_;
};

// Iterates the default main context until `done` holds or `timeout_ms` passes.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);

// Runs the default main context until a timer of `ms` milliseconds, added now, has fired.
// Every main-loop timer due no later than that has then run too, however slowly the machine
// goes: GLib dispatches a ready timer no later than the iteration in which a timer due after
// it is dispatched. For showing that a behaviour the shell runs from a shorter timer did not
// happen.
void run_timers_due_within(int ms);

// Runs `body` as an async function in the page's main world (or `world`) and waits for its
// result, returned as JSON. A rejection or exception becomes a failure.
webshell::Result<Json> run_js(WebKitWebView* view, const std::string& body, const char* world = nullptr,
                              int timeout_ms = 10000);

// run_js's value; a script that fails is a test failure, answered as null.
Json js(WebKitWebView* view, const std::string& body);

// Polls a page expression until it is true or `timeout_ms` passes.
bool wait_for_js(WebKitWebView* view, const std::string& expression, int timeout_ms = 15000);

// Waits until the view has finished loading `uri` (or any page when empty).
bool wait_for_load(WebKitWebView* view, int timeout_ms = 15000);

// Delivers a key press and release to the view as GDK hands events to GTK. (Events sent
// through the X server as core events never reach a GTK 3 program that uses XInput 2.)
// False when the keyboard has no key for `keyval`.
bool press_key(WebKitWebView* view, guint keyval, GdkModifierType mods = GdkModifierType(0));

// The toplevel windows shown now whose widget name is `name` (permission prompts, say).
std::vector<GtkWidget*> shown_windows_named(const char* name);

// Saves a screenshot of the whole screen as PNG.
bool save_screenshot(const std::string& path);

// A command handler that records the calls it receives and answers them from a table.
struct RecordedCall {
  std::string name;
  std::string body_json;  // "bytes:<n>" for a raw payload
};

class TestApp {
 public:
  // Builds the shell with the product's context, admitting also http://127.0.0.1:<port>.
  // `handler` defaults to one that records each call and answers {"echo": name}.
  // `adjust_context`, when given, may change the built context before the shell gets it.
  TestApp(const LoopbackServer& server, webshell::CommandHandler handler = {},
          const std::function<void(webshell::Context&)>& adjust_context = {});
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  // Opens the window `label` on `page`, with the given init scripts.
  webshell::Status open(const webshell::PageLocation& page, const std::string& label = "main",
                        std::vector<std::string> init_scripts = {});
  WebKitWebView* view(const std::string& label = "main") const;
  GtkWindow* window(const std::string& label = "main") const;
  webshell::Runtime& runtime() { return *runtime_; }
  const std::vector<RecordedCall>& calls() const { return *calls_; }

 private:
  std::shared_ptr<std::vector<RecordedCall>> calls_ = std::make_shared<std::vector<RecordedCall>>();
  std::shared_ptr<webshell::Runtime> runtime_;
  // The engine's context of the opened windows; null again once it has been finalized.
  webshell::WeakRef<WebKitWebContext> web_context_;
};

// The directory that holds the test programs (set by CMake).
std::string build_dir();

// The first widget under `root` (itself included, depth first) for which `matches` holds, or null.
GtkWidget* find_widget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches);
// The widget under `root` (itself included) with this widget name, or null.
GtkWidget* named_widget(GtkWidget* root, const char* name);
// The row of the downloads area under `root` that shows the file name `name`, or null.
GtkWidget* download_row(GtkWidget* root, const std::string& name);

// The product's window texts with the build tree's catalogs, as TestApp's windows show them.
const webshell::UiTexts& product_texts();

}  // namespace e2e
