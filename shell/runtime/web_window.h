// One toplevel window with its web view and the view's command channel.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/channel/window_channel.h"
#include "shell/core/result.h"
#include "shell/core/signal_connection.h"
#include "shell/runtime/application.h"

namespace webshell {

class Runtime;

class WebWindow {
 public:
  static Result<std::unique_ptr<WebWindow>> create(Runtime& runtime, const WindowOptions& options);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return window_; }
  WindowChannel& channel() { return *channel_; }

  // Forgets the toplevel, which GTK is destroying.
  void detach();

 private:
  WebWindow(Runtime& runtime, std::string label) : runtime_(runtime), label_(std::move(label)) {}

  Runtime& runtime_;
  std::string label_;
  std::unique_ptr<WindowChannel> channel_;
  GtkWindow* window_ = nullptr;     // owned by GTK as a toplevel
  WebKitWebView* view_ = nullptr;   // owned by the window
  SignalConnection destroyed_;     // the toplevel's "destroy"
  SignalConnection process_gone_;  // the view's "web-process-terminated"
};

}  // namespace webshell
