#include "shell/browser/window/covered_window.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace webshell {
namespace {

// How often a frame is asked of the window's frame clock, and how long it may go unanswered
// before the view counts as hidden. A compositor under load answers within a few frames; a
// false "hidden" costs one repaint when the next frame comes.
constexpr guint kFrameAskMs = 500;
constexpr gint64 kUnansweredUs = G_USEC_PER_SEC;

bool on_wayland(GtkWidget* widget) {
#ifdef GDK_WINDOWING_WAYLAND
  return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget));
#else
  (void)widget;
  return false;
#endif
}

}  // namespace

// The engine counts a view as visible while its widget is mapped and the window is not
// minimized, so a window hidden behind others repaints a running animation 60 times a second
// for nobody (docs/performance.md has the cost). The X server reports a window fully obscured
// only where no compositing manager redirects windows; under one, windows always count as
// shown and nothing changes.
CoveredWindow::CoveredWindow(WebKitWebView* view, GtkWindow* window) : view_(GTK_WIDGET(view)), window_(window) {
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_VISIBILITY_NOTIFY_MASK);
  visibility_ =
      SignalConnection(window_, "visibility-notify-event",
                       G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* event, gpointer data) -> gboolean {
                         static_cast<CoveredWindow*>(data)->set_covered(event->state == GDK_VISIBILITY_FULLY_OBSCURED);
                         return GDK_EVENT_PROPAGATE;
                       }),
                       this);
  if (!on_wayland(GTK_WIDGET(window_))) return;
  if (gtk_widget_get_realized(GTK_WIDGET(window_))) {
    watch_frames();
    return;
  }
  realized_ = SignalConnection(
      window_, "realize",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<CoveredWindow*>(data)->watch_frames(); }), this);
}

CoveredWindow::~CoveredWindow() {
  if (frame_timer_) g_source_remove(frame_timer_);
}

// GDK's frame clock on Wayland stands still after a frame is committed until the compositor's
// frame callback comes: a frame asked for and no `after-paint` for a second means the
// compositor is not drawing the window. The next `after-paint` means it is again.
void CoveredWindow::watch_frames() {
  if (frame_timer_) return;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_));
  if (!clock) return;
  last_paint_ = last_ask_ = g_get_monotonic_time();
  after_paint_ = SignalConnection(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                    auto* self = static_cast<CoveredWindow*>(data);
                                    self->last_paint_ = g_get_monotonic_time();
                                    self->set_covered(false);
                                  }),
                                  this);
  frame_timer_ = g_timeout_add(
      kFrameAskMs,
      +[](gpointer data) -> gboolean {
        static_cast<CoveredWindow*>(data)->ask_for_frame();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void CoveredWindow::ask_for_frame() {
  const gint64 now = g_get_monotonic_time();
  // A main loop that stood still (a long handler, a suspended machine) drew no frames either,
  // whatever the compositor did: the time without frames starts again, as it does while the
  // window is unmapped.
  const bool loop_stood_still = now - last_ask_ > 2 * gint64(kFrameAskMs) * 1000;
  last_ask_ = now;
  const bool mapped = gtk_widget_get_mapped(GTK_WIDGET(window_));
  if (loop_stood_still || !mapped) last_paint_ = now;
  if (!mapped) return;
  if (now - last_paint_ > kUnansweredUs) set_covered(true);
  // An idle window commits nothing, so its clock answers at once: only a window that drew
  // a frame waits for the compositor.
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_)))
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

void CoveredWindow::set_covered(bool covered) {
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
