#include "shell/runtime/application.h"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "shell/core/fatal.h"
#include "shell/runtime/engine_settings.h"
#include "shell/runtime/memory_limits.h"
#include "shell/runtime/nested_loop_exit.h"
#include "shell/runtime/runtime_impl.h"
#include "shell/runtime/toolkit_settings.h"
#include "shell/runtime/web_context.h"
#include "shell/runtime/web_window.h"

namespace webshell {
namespace {

// The thread that set up the toolkit: the one the main loop, the windows and the documents
// belong to.
std::atomic<GThread*> toolkit_thread{nullptr};

// Every environment variable that the toolkit and the engine read is set first, before
// either starts threads of its own that could read the environment as it changes (opening
// the display may, the engine's context does). GTK's initialisation failure is fatal with
// its description.
void initialise_toolkit() {
  static bool done = false;
  if (done) return;
  apply_process_settings();
  apply_collector_pacing();
  {
    // GDK takes its settings from the environment as it parses its options, before it opens
    // the display; they are taken back before anything else starts.
    ToolkitStartSettings settings;
    gtk_parse_args(nullptr, nullptr);
  }
  g_autoptr(GError) error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    fatal("Failed to initialize gtk backend!", error ? error->message : "cannot open display");
  }
  toolkit_thread = g_thread_self();
  done = true;
}

}  // namespace

void SharedCore::emit(std::string_view event, std::string payload_json) {
  // On the main loop's own thread the event goes out now, in order with the call that
  // emitted it. From any other thread it waits for the main loop: g_main_context_invoke
  // would run it on the calling thread whenever that thread could take the context (while
  // the loop is between iterations, say), and documents are the main thread's alone.
  GMainContext* main_context = g_main_context_default();
  if (g_thread_self() == toolkit_thread && g_main_context_is_owner(main_context)) {
    if (auto alive = runtime.lock()) alive->emit(event, payload_json);
    return;
  }
  struct Pending {
    std::weak_ptr<Runtime> runtime;
    std::string event, payload;
  };
  auto* pending = new Pending{runtime, std::string(event), std::move(payload_json)};
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        if (auto alive = p->runtime.lock()) alive->emit(p->event, p->payload);
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
  g_source_attach(source, main_context);
  g_source_unref(source);
}

void SharedCore::request_exit(int code) {
  {
    std::lock_guard lock(mutex);
    if (!exit_code) exit_code = code;
  }
  g_main_loop_quit(loop);
  // A nested loop (a modal dialog) would hold the quit up for as long as it runs.
  watch_exit_request(shared_from_this());
}

AppHandle App::handle() const { return runtime_.handle(); }
Status App::create_window(const WindowOptions& options) { return runtime_.create_window(options); }

Runtime::Runtime(Context context, CommandHandler handler)
    : context_(std::move(context)),
      texts_(context_.localization),
      handler_(std::move(handler)),
      core_(std::make_shared<SharedCore>()) {}

Runtime::~Runtime() { shutdown(); }

Status Runtime::initialise() {
  core_->runtime = weak_from_this();
  Result<GObjectPtr<WebKitWebContext>> web_context = create_web_context(context_, texts_);
  if (!web_context) return Failure{web_context.error()};
  web_context_ = std::move(web_context).value();
  return {};
}

AppHandle Runtime::handle() { return AppHandle(core_); }

Status Runtime::create_window(const WindowOptions& options) {
  if (windows_.count(options.label)) return Failure{"a window labelled " + options.label + " already exists"};
  Result<std::unique_ptr<WebWindow>> window = WebWindow::create(*this, options);
  if (!window) return Failure{window.error()};
  windows_.emplace(options.label, std::move(window).value());
  return {};
}

WebKitWebView* Runtime::web_view(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->view();
}

GtkWindow* Runtime::gtk_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->window();
}

int Runtime::run_loop() {
  {
    std::lock_guard lock(core_->mutex);
    if (core_->exit_code) return *core_->exit_code;
  }
  core_->loop_running = true;
  g_main_loop_run(core_->loop);
  core_->loop_running = false;
  std::lock_guard lock(core_->mutex);
  return core_->exit_code.value_or(0);
}

std::optional<int> Runtime::requested_exit() const {
  std::lock_guard lock(core_->mutex);
  return core_->exit_code;
}

void Runtime::shutdown() {
  auto windows = std::move(windows_);
  windows_.clear();
  windows.clear();  // destroys the toplevels
  web_context_ = {};
}

void Runtime::exit_inside_nested_loop() {
  int code = 0;
  {
    std::lock_guard lock(core_->mutex);
    code = core_->exit_code.value_or(0);
  }
  g_info("a nested main loop kept the event loop from ending; exiting from inside it");
  // Whoever runs the nested loop is still on the stack below us and holds its windows and
  // views; destroying them here could run their code against released objects before the
  // exit. The windows are only taken off the screen, and the engine's processes end when
  // their connection to this process closes.
  for (auto& [label, window] : windows_) {
    if (GtkWindow* toplevel = window->window()) gtk_widget_hide(GTK_WIDGET(toplevel));
  }
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  end_process_now(code);
}

void Runtime::emit(std::string_view event, const std::string& payload_json, const std::string& target) {
  for (auto& [label, window] : windows_) {
    if (!target.empty() && label != target) continue;
    window->channel().deliver_event(event, payload_json);
  }
}

void Runtime::request_exit(int code) { handle().exit(code); }

void Runtime::window_closed(const std::string& label) {
  // The toplevel is being destroyed; drop our side once the signal has returned.
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  it->second->detach();
  WebWindow* closing = it->second.release();
  windows_.erase(it);
  g_idle_add(
      [](gpointer data) -> gboolean {
        delete static_cast<WebWindow*>(data);
        return G_SOURCE_REMOVE;
      },
      closing);
  if (windows_.empty()) request_exit(0);
}

AppBuilder& AppBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Result<std::shared_ptr<Runtime>> AppBuilder::build(Context context) {
  initialise_toolkit();
  // Docks match windows to their launcher by this class, named after the identifier.
  static bool named = false;
  if (!named) {
    g_set_prgname(context.identity.identifier.c_str());
    gdk_set_program_class(context.identity.identifier.c_str());
    g_set_application_name(context.identity.product_name.c_str());
    named = true;
  }
  auto runtime = std::make_shared<Runtime>(std::move(context), handler_);
  if (Status status = runtime->initialise(); !status) return Failure{status.error()};
  if (setup_) {
    App app(*runtime);
    if (Status status = setup_(app); !status) fatal("Failed to setup app", status.error());
  }
  return runtime;
}

Failure AppBuilder::run(Context context) {
  Result<std::shared_ptr<Runtime>> runtime = build(std::move(context));
  if (!runtime) return Failure{runtime.error()};
  const int code = runtime.value()->run_loop();
  runtime.value()->shutdown();
  std::exit(code);
}

}  // namespace webshell
