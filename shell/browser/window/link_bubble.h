// The address of the link under the pointer, in a small bubble at the window's bottom
// corner, as browsers show it; it hides when the pointer leaves the link.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace webshell {

class LinkBubble {
 public:
  // Adds the bubble, hidden, to `overlay` above `view`.
  LinkBubble(WebKitWebView* view, GtkOverlay* overlay);
  ~LinkBubble();
  LinkBubble(const LinkBubble&) = delete;
  LinkBubble& operator=(const LinkBubble&) = delete;

  // The bubble's label, for finding it in the widget tree.
  static constexpr const char* kLabelName = "webshell-link-bubble";

 private:
  void hovered(WebKitHitTestResult* hit);

  WebKitWebView* view_;
  GtkWidget* label_ = nullptr;  // weak: GTK owns the widgets
};

}  // namespace webshell
