// The address of the link under the pointer, in a small bubble at the window's bottom
// corner, as browsers show it; it hides when the pointer leaves the link.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/signal_connection.h"
#include "shell/core/weak_ref.h"

namespace webshell {

class LinkBubble {
 public:
  // Adds the bubble, hidden, to `overlay` above `view`.
  LinkBubble(WebKitWebView* view, GtkOverlay* overlay);
  ~LinkBubble() = default;
  LinkBubble(const LinkBubble&) = delete;
  LinkBubble& operator=(const LinkBubble&) = delete;

  // The bubble's label, for finding it in the widget tree.
  static constexpr const char* kLabelName = "webshell-link-bubble";

 private:
  void hovered(WebKitHitTestResult* hit);

  WeakRef<GtkWidget> label_;  // GTK owns the widgets
  SignalConnection hover_;
};

}  // namespace webshell
