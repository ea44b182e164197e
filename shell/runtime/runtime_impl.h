// The shell's running application: engine context, windows, state, event loop and exit.
// Internal to the shell.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/runtime/application.h"
#include "shell/core/gobject_ptr.h"
#include "shell/core/ui_texts.h"

namespace webshell {

class WebWindow;

// State shared with application handles, which may outlive the runtime and be used from
// other threads (exit requests).
struct SharedCore {
  StateStore state;
  std::mutex mutex;
  std::optional<int> exit_code;  // guarded by mutex
  GMainLoop* loop = nullptr;     // owned; g_main_loop_quit is safe from any thread
  bool exit_watch_armed = false;  // guarded by mutex
  bool loop_running = false;      // main thread only: run_loop is inside g_main_loop_run
  std::weak_ptr<class RuntimeImpl> runtime;  // main thread only

  SharedCore() = default;
  SharedCore(const SharedCore&) = delete;
  SharedCore& operator=(const SharedCore&) = delete;
  ~SharedCore() {
    if (loop) g_main_loop_unref(loop);
  }
};

class RuntimeImpl final : public Runtime {
 public:
  RuntimeImpl(Context context, CommandHandler handler);
  RuntimeImpl(const RuntimeImpl&) = delete;
  RuntimeImpl& operator=(const RuntimeImpl&) = delete;
  ~RuntimeImpl() override;

  Status initialise();  // creates the engine context; main thread

  AppHandle handle() override;
  Status create_window(const WindowOptions& options) override;
  WebKitWebView* web_view(const std::string& label) override;
  GtkWindow* gtk_window(const std::string& label) override;
  int run_loop() override;
  std::optional<int> requested_exit() const override;
  void shutdown() override;

  const Context& context() const { return context_; }
  const UiTexts& texts() const { return texts_; }
  const CommandHandler& handler() const { return handler_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }

  // Delivers an event to the listening documents; `target` empty means every window.
  void emit(std::string_view event, const std::string& payload_json, const std::string& target = {});
  void request_exit(int code);
  // Ends the process with the requested exit code from inside a nested main loop, which
  // keeps the outer loop from returning. Main thread.
  [[noreturn]] void exit_inside_nested_loop();
  void window_closed(const std::string& label);

 private:
  Context context_;
  UiTexts texts_;  // outlives the engine context and the windows, which show them
  CommandHandler handler_;
  std::shared_ptr<SharedCore> core_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::map<std::string, std::unique_ptr<WebWindow>> windows_;
};

}  // namespace webshell
