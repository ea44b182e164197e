// A page that asks for a new window or tab gets the user's default browser instead: the
// shell keeps its one window, and this window stays on its page.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"

namespace webshell {

class StatusOverlay;

class NewWindowPolicy {
 public:
  // `status` and `texts` outlive this.
  NewWindowPolicy(WebKitWebView* view, StatusOverlay& status, const UiTexts& texts);
  ~NewWindowPolicy() = default;
  NewWindowPolicy(const NewWindowPolicy&) = delete;
  NewWindowPolicy& operator=(const NewWindowPolicy&) = delete;

 private:
  void new_window(WebKitNavigationAction* action);

  WebKitWebView* view_;
  StatusOverlay& status_;
  const UiTexts& texts_;
  SignalConnections signals_;
};

}  // namespace webshell
