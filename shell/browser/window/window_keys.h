// The browser keys of a window: reload, zoom, print, full screen, find, back and forward
// (also the mouse's back and forward buttons), closing the window and, when the developer
// tools are built in, the web inspector. Handled on the toplevel, so that they work wherever
// the focus is inside the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace webshell {

class FindBar;
class LoadFailures;

class WindowKeys {
 public:
  // `loads` (the view's failed loads: reload retries the failed address) and `find` outlive
  // this. `inspector`: Ctrl+Shift+I opens the web inspector.
  WindowKeys(WebKitWebView* view, GtkWindow* window, LoadFailures& loads, FindBar& find, bool inspector);
  ~WindowKeys();
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

 private:
  bool key(const GdkEventKey* event);
  bool button(const GdkEventButton* event);
  void print_later();
  void toggle_fullscreen();

  WebKitWebView* view_;
  GtkWindow* window_;  // weak
  LoadFailures& loads_;
  FindBar& find_;
  bool inspector_;
  guint print_source_ = 0;
};

}  // namespace webshell
