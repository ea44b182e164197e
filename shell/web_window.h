// One toplevel window with its web view, its document token and its event listeners.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "shell/application.h"
#include "shell/result.h"

namespace webshell {

class RuntimeImpl;

// Adds a script run at the start of every top-level document, in `world` (null: the page's).
void add_document_start_script(WebKitUserContentManager* manager, const char* source, const char* world);

class WebWindow {
 public:
  static Result<std::unique_ptr<WebWindow>> create(RuntimeImpl& runtime, const WindowOptions& options);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return window_; }
  RuntimeImpl& runtime() const { return runtime_; }

  // Forgets the toplevel, which GTK is destroying.
  void detach();

  // The token of the document the view shows now. Each new top-level document asks for one
  // as it starts (only the shell's own script in the top frame can ask); older tokens die,
  // and with them the listeners of the document that held them.
  std::string issue_document_token();
  bool is_current_document(std::string_view token) const;

  // Event listeners of the current document.
  void listen(const std::string& event, std::int64_t id) { listeners_[event].insert(id); }
  void unlisten(const std::string& event, std::int64_t id);
  void deliver_event(std::string_view event, const std::string& payload_json);

 private:
  WebWindow(RuntimeImpl& runtime, std::string label) : runtime_(runtime), label_(std::move(label)) {}

  RuntimeImpl& runtime_;
  std::string label_;
  GtkWindow* window_ = nullptr;     // owned by GTK as a toplevel
  WebKitWebView* view_ = nullptr;   // owned by the window
  gulong destroy_handler_ = 0;
  std::string document_token_;
  std::map<std::string, std::set<std::int64_t>> listeners_;
};

}  // namespace webshell
