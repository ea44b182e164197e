// A bar at the top of a window while its page does not answer: wait for it, or end its
// process and load it again (web_process_recovery.h then loads it without counting a crash).
// The bar takes the keyboard focus when it appears and is an alert for screen readers, so a
// hung page can be left from the keyboard alone; the focus goes back to the page when the bar
// goes while holding it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/browser/document_lifecycle.h"
#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"
#include "shell/core/weak_ref.h"

namespace webshell {

class UnresponsiveBar {
 public:
  // `view` already sits in the window's overlay (status_overlay.h), where the bar is added.
  UnresponsiveBar(WebKitWebView* view, DocumentLifecycle& lifecycle, const UiTexts& texts);
  ~UnresponsiveBar();
  UnresponsiveBar(const UnresponsiveBar&) = delete;
  UnresponsiveBar& operator=(const UnresponsiveBar&) = delete;

  // The bar's Reload: ends the hung page's process, and the page loads again.
  void reload_page();

  // For the window's F6 cycle.
  bool shown() const;
  bool has_focus() const;
  void focus();

  // The name of the bar, for finding it in the widget tree.
  static constexpr const char* kBarName = "webshell-unresponsive";
  enum Response { wait = 1, reload = 2 };

 private:
  void responsiveness_changed();
  void show_later(guint delay_ms);
  void show();
  void hide();
  void respond(int response);

  WebKitWebView* view_;
  WeakRef<GtkWidget> bar_;   // the overlay owns it
  WeakRef<GtkWidget> wait_;  // the bar's first button
  SignalConnections connections_;
  guint show_source_ = 0;
};

}  // namespace webshell
