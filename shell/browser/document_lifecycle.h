// The life of a window's documents, told once to every room that cares: a document was
// committed (the view shows a new one), it finished loading, or the page process is gone.
// Rooms subscribe in the order browser_behaviours.cpp gives them, and are told in that order,
// so what one room reads at commit (the document's address) is settled before the next runs.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "shell/core/signal_connection.h"

namespace webshell {

class DocumentLifecycle {
 public:
  explicit DocumentLifecycle(WebKitWebView* view);
  ~DocumentLifecycle() = default;
  DocumentLifecycle(const DocumentLifecycle&) = delete;
  DocumentLifecycle& operator=(const DocumentLifecycle&) = delete;

  void on_committed(std::function<void()> listener) { committed_.push_back(std::move(listener)); }
  void on_finished(std::function<void()> listener) { finished_.push_back(std::move(listener)); }
  void on_process_gone(std::function<void(WebKitWebProcessTerminationReason)> listener) {
    process_gone_.push_back(std::move(listener));
  }
  // Nothing is told any more: for the owner's tear-down, before the subscribers go.
  void stop() { connections_.clear(); }

 private:
  std::vector<std::function<void()>> committed_;
  std::vector<std::function<void()>> finished_;
  std::vector<std::function<void(WebKitWebProcessTerminationReason)>> process_gone_;
  SignalConnections connections_;
};

}  // namespace webshell
