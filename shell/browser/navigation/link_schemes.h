// Where a link goes by its scheme: the view loads web addresses itself; addresses that a
// desktop application handles (mail, phone, messages, places) go to the desktop's default
// handler after a click or key press; every other scheme is refused with a short notice.
// None of them replaces the page or shows the load-failure page.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/core/ui_texts.h"

#include <string_view>

namespace webshell {

class StatusOverlay;

enum class LinkRoute {
  view,     // http, https, the shell's asset scheme, about:, data:, blob:
  desktop,  // the allow-list: mailto:, tel:, sms:, geo:
  refused,  // everything else: file:, ssh:, ftp:, custom schemes, text that is no address
};

LinkRoute link_route(std::string_view uri);

// Hands a desktop address to its default handler when a user action is behind it, or shows
// that a refused one cannot be opened here. False for an address the view loads itself.
bool route_outside_view(WebKitNavigationAction* action, GtkWidget* near, StatusOverlay& status, const UiTexts& texts);

// Keeps the view's navigations to addresses it does not load from ever starting.
class LinkSchemePolicy {
 public:
  // `status` and `texts` outlive this.
  LinkSchemePolicy(WebKitWebView* view, StatusOverlay& status, const UiTexts& texts);
  ~LinkSchemePolicy();
  LinkSchemePolicy(const LinkSchemePolicy&) = delete;
  LinkSchemePolicy& operator=(const LinkSchemePolicy&) = delete;

 private:
  WebKitWebView* view_;
  StatusOverlay& status_;
  const UiTexts& texts_;
};

}  // namespace webshell
