#include "shell/browser/window/covered_window.h"

namespace webshell {

// The engine counts a view as visible while its widget is mapped and the window is not
// minimized, so a window hidden behind others repaints a running animation 60 times a second
// for nobody (docs/performance.md has the cost). The X server reports a window fully obscured
// only where no compositing manager redirects windows; under one, windows always count as
// shown and nothing changes.
CoveredWindow::CoveredWindow(WebKitWebView* view, GtkWindow* window) : view_(GTK_WIDGET(view)), window_(window) {
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_VISIBILITY_NOTIFY_MASK);
  visibility_ = SignalConnection(window_, "visibility-notify-event",
                                 G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* event, gpointer data) -> gboolean {
                                   static_cast<CoveredWindow*>(data)->visibility_changed(event->state);
                                   return GDK_EVENT_PROPAGATE;
                                 }),
                                 this);
}

void CoveredWindow::visibility_changed(GdkVisibilityState state) {
  const bool covered = state == GDK_VISIBILITY_FULLY_OBSCURED;
  if (covered == covered_) return;
  covered_ = covered;
  if (covered) {
    // Unmapping the view is what tells the engine; it also takes the keyboard focus from it,
    // which the view gets back when it shows again.
    had_focus_ = gtk_window_get_focus(window_) == view_;
    gtk_widget_set_child_visible(view_, FALSE);
    return;
  }
  gtk_widget_set_child_visible(view_, TRUE);
  if (had_focus_) gtk_widget_grab_focus(view_);
}

}  // namespace webshell
