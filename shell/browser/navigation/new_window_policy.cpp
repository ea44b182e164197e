#include "shell/browser/navigation/new_window_policy.h"

#include "shell/browser/navigation/external_links.h"
#include "shell/browser/navigation/link_schemes.h"

namespace webshell {

NewWindowPolicy::NewWindowPolicy(WebKitWebView* view, StatusOverlay& status, const UiTexts& texts)
    : view_(view), status_(status), texts_(texts) {
  // The shell opens no second view of its own for popups.
  signals_.add(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
                 static_cast<NewWindowPolicy*>(data)->new_window(action);
                 return static_cast<GtkWidget*>(nullptr);
               }),
               this);
  signals_.add(view_, "decide-policy",
               G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
                 if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return gboolean(FALSE);
                 static_cast<NewWindowPolicy*>(data)->new_window(
                     webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
                 webkit_policy_decision_ignore(decision);
                 return gboolean(TRUE);
               }),
               this);
}

// A web address goes to the default browser, a mail or phone link to its desktop handler.
// Each click or key press lets one through, so that no page can flood the desktop with
// browser windows.
void NewWindowPolicy::new_window(WebKitNavigationAction* action) {
  if (!action || route_outside_view(action, view_, status_, texts_)) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || !opens_in_default_browser(uri)) return;
  if (!take_action_behind(action, view_)) {
    g_info("a new window was asked for without a user action left for it; not opened");
    return;
  }
  launch_default_handler(uri, LaunchKind::web_page, GTK_WIDGET(view_));
}

}  // namespace webshell
