#include "shell/browser/navigation/link_schemes.h"

#include <gio/gio.h>

#include <string>

#include "shell/browser/navigation/external_links.h"
#include "shell/browser/navigation/platform_sites.h"
#include "shell/browser/navigation/user_activation.h"
#include "shell/browser/window/status_overlay.h"
#include "shell/core/asset_origin.h"

namespace webshell {
namespace {

constexpr unsigned kNoticeSeconds = 6;

std::string scheme_of(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);  // interned, lower-cased, or null
  return scheme ? scheme : "";
}

const char* uri_of(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  return request ? webkit_uri_request_get_uri(request) : nullptr;
}

}  // namespace

bool take_action_behind(WebKitNavigationAction* action, WebKitWebView* view) {
  // The engine's word first: a navigation it does not tie to a press must not spend one.
  if (!action || !webkit_navigation_action_is_user_gesture(action)) return false;
  return take_user_action(view);
}

bool route_outside_view(WebKitNavigationAction* action, WebKitWebView* view, StatusOverlay& status,
                        const UiTexts& texts) {
  const char* uri = uri_of(action);
  if (!uri) return false;
  switch (link_route(uri)) {
    case LinkRoute::view:
      return false;
    case LinkRoute::desktop:
      // Without a press behind it a page could start mail or calls on its own, or many at once.
      if (take_action_behind(action, view))
        launch_default_handler(uri, LaunchKind::desktop_link, GTK_WIDGET(view));
      else
        g_info("a link for a desktop application was followed without a user action left for it; not opened");
      return true;
    case LinkRoute::refused: {
      // Only the scheme is shown: the rest of the address is the page's data.
      const std::string scheme = scheme_of(uri);
      const std::string kind = scheme.empty() ? std::string("?") : scheme + ":";
      status.show(texts.lines([&](std::size_t i) { return texts.format(i, N_("This link cannot be opened here (%s)"), {kind}); }),
                  kNoticeSeconds);
      return true;
    }
  }
  return false;
}

LinkSchemePolicy::LinkSchemePolicy(WebKitWebView* view, StatusOverlay& status, const UiTexts& texts,
                                   const ResolvedTable& table, std::string label)
    : view_(view), status_(status), texts_(texts), table_(table), label_(std::move(label)),
      decisions_(view_, "decide-policy",
                 G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
                   if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return gboolean(FALSE);
                   WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                       WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                   if (!static_cast<LinkSchemePolicy*>(data)->decide(action)) return gboolean(FALSE);
                   // Ignored before it starts: the page stays and no load fails.
                   webkit_policy_decision_ignore(decision);
                   return gboolean(TRUE);
                 }),
                 this) {}

LinkSchemePolicy::~LinkSchemePolicy() = default;

// True when the navigation is not for the view: it went elsewhere or nowhere.
bool LinkSchemePolicy::decide(WebKitNavigationAction* action) {
  if (route_outside_view(action, view_, status_, texts_)) return true;
  // Only a link the user clicked or chose with a key leaves: redirects, form posts and the
  // page's own script stay in the window, so that sign-in flows through other sites work.
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      webkit_navigation_action_is_redirect(action) || !webkit_navigation_action_is_user_gesture(action))
    return false;
  const char* uri = uri_of(action);
  const char* shown = webkit_web_view_get_uri(view_);
  if (!uri || !leaves_for_browser(table_, label_, uri, shown ? shown : "")) return false;
  // The panel stays either way; a second link of the same press goes nowhere.
  if (take_user_action(view_))
    launch_default_handler(uri, LaunchKind::web_page, GTK_WIDGET(view_));
  else
    g_info("a link to another site was followed without a user action left for it; not opened");
  return true;
}

}  // namespace webshell
