// The keyboard focus on the page at start-up and after each load, so that a screen reader
// has the page to read before the first Tab: the view takes the toolkit's focus, and where
// nothing inside the document has the focus (no autofocus, no field), the document itself
// takes it, also when the focus comes back to the page from a bar. A load that finishes while
// a control of the shell holds the focus leaves it there.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/browser/document_lifecycle.h"
#include "shell/core/signal_connection.h"
#include "shell/core/weak_ref.h"

namespace webshell {

class PageFocus {
 public:
  PageFocus(WebKitWebView* view, GtkWindow* window, DocumentLifecycle& lifecycle);
  ~PageFocus() = default;
  PageFocus(const PageFocus&) = delete;
  PageFocus& operator=(const PageFocus&) = delete;

  // Gives the focus to the page, and to its document when nothing inside it has the focus.
  void focus_page();

 private:
  void load_finished();
  void focus_document();

  WebKitWebView* view_;
  WeakRef<GtkWindow> window_;
  SignalConnections connections_;
};

}  // namespace webshell
