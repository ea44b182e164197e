// A window that shows nothing of its page costs nothing: the engine is told that its view is
// not visible, as when the window is minimized, and paints nothing until the window shows
// again. On X11 the server says when other windows cover a window completely. A Wayland
// compositor says nothing of the kind; it stops answering a window's frame requests while
// nothing of it is on screen (a minimized window under mutter), and the view counts as hidden
// while they go unanswered.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/signal_connection.h"

namespace webshell {

class CoveredWindow {
 public:
  CoveredWindow(WebKitWebView* view, GtkWindow* window);
  ~CoveredWindow();
  CoveredWindow(const CoveredWindow&) = delete;
  CoveredWindow& operator=(const CoveredWindow&) = delete;

 private:
  void set_covered(bool covered);
  void watch_frames();
  void ask_for_frame();

  GtkWidget* view_;
  GtkWindow* window_;  // outlives this: the behaviours go with the view, inside the window
  bool covered_ = false;
  bool had_focus_ = false;
  SignalConnection visibility_;
  SignalConnection realized_;
  SignalConnection after_paint_;
  guint frame_timer_ = 0;
  gint64 last_paint_ = 0;  // monotonic µs of the window's last finished frame
  gint64 last_ask_ = 0;    // and of the last frame asked for
};

}  // namespace webshell
