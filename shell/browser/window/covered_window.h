// A window that other windows cover completely shows nothing of its page: the engine is told
// that its view is not visible, as when the window is minimized, and paints nothing until a
// part of the window shows again.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/signal_connection.h"

namespace webshell {

class CoveredWindow {
 public:
  CoveredWindow(WebKitWebView* view, GtkWindow* window);
  ~CoveredWindow() = default;
  CoveredWindow(const CoveredWindow&) = delete;
  CoveredWindow& operator=(const CoveredWindow&) = delete;

 private:
  void visibility_changed(GdkVisibilityState state);

  GtkWidget* view_;
  GtkWindow* window_;  // outlives this: the behaviours go with the view, inside the window
  bool covered_ = false;
  bool had_focus_ = false;
  SignalConnection visibility_;
};

}  // namespace webshell
