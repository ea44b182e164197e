// Where a link goes by its scheme: the view loads web addresses itself; addresses that a
// desktop application handles (mail, phone, messages, places) go to the desktop's default
// handler after a click or key press; every other scheme is refused with a short notice.
// A web link the user clicks to a site outside the application goes to the default
// browser. None of them replaces the page or shows the load-failure page.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/browser/navigation/link_route.h"
#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"
#include "shell/permissions/acl.h"

namespace webshell {

class StatusOverlay;

// Whether the engine and the window both have a user action behind `action`: the engine
// ties it to a click or key press it still counts, and that press in the window was not
// spent yet. Spends it. One press lets one address leave the window.
bool take_action_behind(WebKitNavigationAction* action, WebKitWebView* view);

// Hands a desktop address to its default handler when a user action is behind it, or shows
// that a refused one cannot be opened here. False for an address the view loads itself.
bool route_outside_view(WebKitNavigationAction* action, WebKitWebView* view, StatusOverlay& status,
                        const UiTexts& texts);

// Keeps the view's navigations to addresses it does not load from ever starting, and sends
// the user's clicks on links to other sites to the default browser.
class LinkSchemePolicy {
 public:
  // `status`, `texts` and `table` outlive this; `label` is the window's, as the table names it.
  LinkSchemePolicy(WebKitWebView* view, StatusOverlay& status, const UiTexts& texts, const ResolvedTable& table,
                   std::string label);
  ~LinkSchemePolicy();
  LinkSchemePolicy(const LinkSchemePolicy&) = delete;
  LinkSchemePolicy& operator=(const LinkSchemePolicy&) = delete;

 private:
  bool decide(WebKitNavigationAction* action);

  WebKitWebView* view_;
  StatusOverlay& status_;
  const UiTexts& texts_;
  const ResolvedTable& table_;
  std::string label_;
  SignalConnection decisions_;
};

}  // namespace webshell
