// The part of the running application that its handles share: they may outlive the runtime
// and be used from other threads (exit requests). Internal to the shell.
#pragma once

#include <glib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/app_handle.h"
#include "shell/core/state_store.h"

namespace webshell {

class Runtime;

// What every application handle reaches: the state store, events and the exit request.
struct SharedCore final : AppBackend, std::enable_shared_from_this<SharedCore> {
  StateStore store;
  std::mutex mutex;
  std::optional<int> exit_code;  // guarded by mutex
  GMainLoop* loop = nullptr;     // owned; g_main_loop_quit is safe from any thread
  bool exit_watch_armed = false;  // guarded by mutex
  bool loop_running = false;      // main thread only: run_loop is inside g_main_loop_run
  std::weak_ptr<Runtime> runtime;  // main thread only

  SharedCore() : loop(g_main_loop_new(nullptr, FALSE)) {}
  SharedCore(const SharedCore&) = delete;
  SharedCore& operator=(const SharedCore&) = delete;
  ~SharedCore() override { g_main_loop_unref(loop); }

  // On the main loop's thread the event goes out at once; from any other, on the main loop.
  void emit(std::string_view event, std::string payload_json) override;
  // Any thread; a nested loop that holds the quit up is watched (nested_loop_exit.h).
  void request_exit(int code) override;
  StateStore& state() override { return store; }
};

}  // namespace webshell
