// The browser keys of a window: reload, zoom, print, full screen, find, back and forward
// (also the mouse's back and forward buttons), closing the window, the context menu and,
// when the developer tools are built in, the web inspector. Handled on the toplevel, so that
// they work wherever the focus is inside the window. While the page hangs, F5 and Ctrl+R end
// its process and load it again, as the unresponsive bar's Reload does; Shift+F10 and the
// Menu key open the page's context menu at the element that has the focus.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/signal_connection.h"
#include "shell/core/weak_ref.h"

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
  void reload(bool bypass_cache);
  bool context_menu_at_focus();
  void print_later();
  void toggle_fullscreen();

  WebKitWebView* view_;
  WeakRef<GtkWindow> window_;
  LoadFailures& loads_;
  FindBar& find_;
  bool inspector_;
  SignalConnections connections_;
  guint print_source_ = 0;
};

}  // namespace webshell
