// The window's layout around its web view, and a status strip at the bottom of the page for
// things the user should see without a dialog (a refused link, the zoom level). The view
// sits in an overlay for the bars that float above the page; bars that must not cover the
// page (notifications, downloads) get places of their own above and below it. The window
// title stays as configured.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/core/weak_ref.h"

namespace webshell {

class StatusOverlay {
 public:
  // Puts `view`, which must be the window's only child, into the layout.
  StatusOverlay(GtkWindow* window, GtkWidget* view);
  ~StatusOverlay();
  StatusOverlay(const StatusOverlay&) = delete;
  StatusOverlay& operator=(const StatusOverlay&) = delete;

  // Shows `text` and announces it to screen readers; `linger` seconds later the strip hides
  // again, unless 0 (stays).
  void show(const std::string& text, unsigned linger_seconds);
  void hide();

  // The overlay above the view, for other bars of the window (null once destroyed).
  GtkOverlay* overlay() const;
  // The places above and below the page, top to bottom (null once destroyed).
  GtkBox* above() const;
  GtkBox* below() const;

  // The name of the strip's label, for finding it in the widget tree.
  static constexpr const char* kLabelName = "webshell-status";

 private:
  WeakRef<GtkWidget> overlay_;
  WeakRef<GtkWidget> above_;
  WeakRef<GtkWidget> below_;
  WeakRef<GtkWidget> revealer_;
  WeakRef<GtkWidget> strip_;
  WeakRef<GtkWidget> label_;
  guint hide_source_ = 0;
};

// Keeps `child`, a floating child of `overlay`, at its aligned place but never wider than
// the overlay, and as high as its text needs at that width: a long line wraps or gives way
// instead of spilling past the window's edge. (The overlay itself gives a child its natural
// size, centred even when that is wider than the window.)
void fit_inside(GtkOverlay* overlay, GtkWidget* child);

}  // namespace webshell
