// A page that asks for a new window or tab gets the user's default browser instead: the
// shell keeps its one window, and this window stays on its page.
#pragma once

#include <webkit2/webkit2.h>

namespace webshell {

class NewWindowPolicy {
 public:
  explicit NewWindowPolicy(WebKitWebView* view);
  ~NewWindowPolicy();
  NewWindowPolicy(const NewWindowPolicy&) = delete;
  NewWindowPolicy& operator=(const NewWindowPolicy&) = delete;

 private:
  void new_window(WebKitNavigationAction* action);

  WebKitWebView* view_;
};

}  // namespace webshell
