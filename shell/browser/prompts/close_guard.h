// Closing a window (title bar, keys, the window manager) first gives its page the chance to
// keep unsaved work: the page's beforeunload runs, and if it asks, the leave-page dialog
// (page_dialogs.h) decides. A page without such a handler closes at once, and so does one
// that does not answer: a hung page never keeps the window open. Exits requested by the
// application destroy the window directly and never pass here.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/signal_connection.h"
#include "shell/core/weak_ref.h"

namespace webshell {

class PageDialogs;

class CloseGuard {
 public:
  // `dialogs` (the view's page dialogs) outlives this.
  CloseGuard(WebKitWebView* view, GtkWindow* window, const PageDialogs& dialogs);
  ~CloseGuard();
  CloseGuard(const CloseGuard&) = delete;
  CloseGuard& operator=(const CloseGuard&) = delete;

 private:
  bool close_requested();
  void page_agreed();
  void wait_ended();

  WebKitWebView* view_;
  WeakRef<GtkWindow> window_;
  const PageDialogs& dialogs_;
  guint wait_source_ = 0;  // while the page has been asked
  unsigned dialogs_before_ = 0;  // page dialogs opened before this close was asked for
  SignalConnections connections_;
};

}  // namespace webshell
