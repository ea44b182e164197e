// One owned signal connection: connected in the constructor, disconnected in the destructor
// unless the instance went first. The instance is held through a GWeakRef, so a connection
// that outlives its widget is a no-op, never a disconnect on freed memory.
#pragma once

#include <glib-object.h>

#include <utility>
#include <vector>

#include "shell/core/weak_ref.h"

namespace webshell {

class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data,
                   GConnectFlags flags = GConnectFlags(0))
      : instance_(instance), id_(g_signal_connect_data(instance, signal, callback, data, nullptr, flags)) {}
  ~SignalConnection() { disconnect(); }
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::move(other.instance_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;

  void disconnect() {
    if (id_ == 0) return;
    if (auto instance = instance_.get()) {
      if (g_signal_handler_is_connected(instance.get(), id_)) g_signal_handler_disconnect(instance.get(), id_);
    }
    id_ = 0;
    instance_.reset();
  }
  explicit operator bool() const { return id_ != 0; }

 private:
  WeakRef<GObject> instance_;
  gulong id_ = 0;
};

// The connections of one owner, disconnected together when it goes.
class SignalConnections {
 public:
  void add(gpointer instance, const char* signal, GCallback callback, gpointer data,
           GConnectFlags flags = GConnectFlags(0)) {
    connections_.emplace_back(instance, signal, callback, data, flags);
  }
  void clear() { connections_.clear(); }

 private:
  std::vector<SignalConnection> connections_;
};

}  // namespace webshell
