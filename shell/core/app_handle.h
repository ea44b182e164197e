// The handle on the running application that the shell hands to set-up and to commands.
// Copies are cheap; exit() may be called from any thread, everything else from the main one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/core/state_store.h"

namespace webshell {

class AppBackend {
 public:
  virtual ~AppBackend() = default;
  // Delivers an event to every listener of the application; `payload_json` is JSON text.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // Asks the event loop to end; the process then exits with `code`. Any thread.
  virtual void request_exit(int code) = 0;
  virtual StateStore& state() = 0;
};

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppBackend> backend) : backend_(std::move(backend)) {}

  void emit(std::string_view event, std::string payload_json) const {
    backend_->emit(event, std::move(payload_json));
  }
  void exit(int code) const { backend_->request_exit(code); }

  template <class T>
  bool manage(std::shared_ptr<T> object) const {
    return backend_->state().manage(std::move(object));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return backend_->state().get<T>();
  }

 private:
  std::shared_ptr<AppBackend> backend_;
};

}  // namespace webshell
