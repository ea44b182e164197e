// The application shell: one set-up step, one command handler, a state store, windows with
// web views, and the event loop on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app_handle.h"
#include "shell/core/asset_origin.h"
#include "shell/core/command.h"
#include "shell/core/gobject_ptr.h"
#include "shell/core/page_location.h"
#include "shell/core/result.h"
#include "shell/core/ui_texts.h"
#include "shell/runtime/context.h"

namespace webshell {

struct WindowOptions {
  std::string label;
  std::string title;
  int width = 800, height = 600;          // inner size when not maximized
  int min_width = 0, min_height = 0;      // 0: no minimum
  bool maximized = false;
  PageLocation page;
  std::vector<std::string> init_scripts;  // run at document start, top-level frame only
};

class Runtime;
class WebWindow;
struct SharedCore;

// What the set-up step receives: the application handle plus window creation.
class App {
 public:
  explicit App(Runtime& runtime) : runtime_(runtime) {}
  AppHandle handle() const;
  template <class T>
  bool manage(std::shared_ptr<T> object) const {
    return handle().manage(std::move(object));
  }
  Status create_window(const WindowOptions& options);

 private:
  Runtime& runtime_;
};

using SetupStep = std::function<Status(App&)>;

class AppBuilder {
 public:
  AppBuilder& setup(SetupStep step);
  AppBuilder& invoke_handler(CommandHandler handler);

  // Builds the application and runs its event loop. Never returns once the loop has run:
  // the process exits with the exit code. Returns only when building fails.
  Failure run(Context context);

  // For test programs: builds the application and runs the set-up step, without entering
  // the loop. The caller drives the default main context.
  Result<std::shared_ptr<Runtime>> build(Context context);

 private:
  SetupStep setup_;
  CommandHandler handler_;
};

// The running application: its context, the engine's web context, its windows, the state
// shared with handles, the event loop and the exit. Main thread. Test programs use it to
// drive and inspect the shell.
class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  Runtime(Context context, CommandHandler handler);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  Status initialise();  // creates the engine context

  AppHandle handle();
  Status create_window(const WindowOptions& options);
  // The web view of a window, or null.
  WebKitWebView* web_view(const std::string& label);
  // The toplevel of a window, or null.
  GtkWindow* gtk_window(const std::string& label);
  // Runs the loop until an exit is requested or the last window closes; the exit code.
  int run_loop();
  // The exit code requested so far, if any.
  std::optional<int> requested_exit() const;
  // Closes every window and releases the engine.
  void shutdown();

  // For the windows it holds.
  const Context& context() const { return context_; }
  const UiTexts& texts() const { return texts_; }
  const CommandHandler& handler() const { return handler_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  // Delivers an event to the listening documents; `target` empty means every window.
  void emit(std::string_view event, const std::string& payload_json, const std::string& target = {});
  void request_exit(int code);
  // Ends the process with the requested exit code from inside a nested main loop, which
  // keeps the outer loop from returning.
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
