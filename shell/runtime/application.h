// The application shell: one set-up step, one command handler, a state store, windows with
// web views, and the event loop on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/app_handle.h"
#include "shell/core/asset_origin.h"
#include "shell/core/command.h"
#include "shell/core/page_location.h"
#include "shell/core/result.h"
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

// A built application. Test programs use it to drive and inspect the shell.
class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  virtual ~Runtime() = default;
  virtual AppHandle handle() = 0;
  virtual Status create_window(const WindowOptions& options) = 0;
  // The web view of a window, or null.
  virtual WebKitWebView* web_view(const std::string& label) = 0;
  // The toplevel of a window, or null.
  virtual GtkWindow* gtk_window(const std::string& label) = 0;
  // Runs the loop until an exit is requested or the last window closes; the exit code.
  virtual int run_loop() = 0;
  // The exit code requested so far, if any.
  virtual std::optional<int> requested_exit() const = 0;
  // Closes every window and releases the engine.
  virtual void shutdown() = 0;
};

}  // namespace webshell
