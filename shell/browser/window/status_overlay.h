// A one-line status strip at the bottom of a window, above the web view, for things the
// user should see without a dialog (download progress and outcome). The window title stays
// as configured.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace webshell {

class StatusOverlay {
 public:
  // Puts `view`, which must be the window's only child, into an overlay with the strip.
  StatusOverlay(GtkWindow* window, GtkWidget* view);
  ~StatusOverlay();
  StatusOverlay(const StatusOverlay&) = delete;
  StatusOverlay& operator=(const StatusOverlay&) = delete;

  // Shows `text`; `linger` seconds later the strip hides again, unless 0 (stays).
  void show(const std::string& text, unsigned linger_seconds);
  void hide();

  // The overlay above the view, for other bars of the window (weak; null once destroyed).
  GtkOverlay* overlay() const { return overlay_ ? GTK_OVERLAY(overlay_) : nullptr; }

  // The name of the strip's label, for finding it in the widget tree.
  static constexpr const char* kLabelName = "webshell-status";

 private:
  GtkWidget* overlay_ = nullptr;   // weak: GTK owns the widgets
  GtkWidget* revealer_ = nullptr;  // weak
  GtkWidget* label_ = nullptr;     // weak
  guint hide_source_ = 0;
};

}  // namespace webshell
