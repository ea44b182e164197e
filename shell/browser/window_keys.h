// The browser keys of a window: reload, zoom, print and full screen. Handled on the toplevel,
// so that they work wherever the focus is inside the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace webshell {

class LoadFailures;

class WindowKeys {
 public:
  // `loads` (the view's failed loads: reload retries the failed address) outlives this.
  WindowKeys(WebKitWebView* view, GtkWindow* window, LoadFailures& loads);
  ~WindowKeys();
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

 private:
  bool key(const GdkEventKey* event);
  void print_later();
  void toggle_fullscreen();

  WebKitWebView* view_;
  GtkWindow* window_;  // weak
  LoadFailures& loads_;
  guint print_source_ = 0;
};

}  // namespace webshell
