// A bar at the top of a window while its page does not answer: wait for it, or end its
// process and load it again (the crash rule of web_process_recovery.h then applies).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/ui_texts.h"

namespace webshell {

class UnresponsiveBar {
 public:
  // `view` already sits in the window's overlay (status_overlay.h), where the bar is added.
  UnresponsiveBar(WebKitWebView* view, const UiTexts& texts);
  ~UnresponsiveBar();
  UnresponsiveBar(const UnresponsiveBar&) = delete;
  UnresponsiveBar& operator=(const UnresponsiveBar&) = delete;

  // The name of the bar, for finding it in the widget tree.
  static constexpr const char* kBarName = "webshell-unresponsive";
  enum Response { wait = 1, reload = 2 };

 private:
  void responsiveness_changed();
  void show_later(guint delay_ms);
  void respond(int response);

  WebKitWebView* view_;
  GtkWidget* bar_ = nullptr;  // weak: the overlay owns it
  guint show_source_ = 0;
};

}  // namespace webshell
