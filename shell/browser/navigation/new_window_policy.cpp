#include "shell/browser/navigation/new_window_policy.h"

#include "shell/browser/navigation/external_links.h"
#include "shell/browser/navigation/link_schemes.h"

namespace webshell {

NewWindowPolicy::NewWindowPolicy(WebKitWebView* view, StatusOverlay& status, const UiTexts& texts)
    : view_(view), status_(status), texts_(texts) {
  // The shell opens no second view of its own for popups.
  g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
                     static_cast<NewWindowPolicy*>(data)->new_window(action);
                     return static_cast<GtkWidget*>(nullptr);
                   }),
                   this);
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return gboolean(FALSE);
                     static_cast<NewWindowPolicy*>(data)->new_window(
                         webkit_navigation_policy_decision_get_navigation_action(
                             WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
                     webkit_policy_decision_ignore(decision);
                     return gboolean(TRUE);
                   }),
                   this);
}

NewWindowPolicy::~NewWindowPolicy() { g_signal_handlers_disconnect_by_data(view_, this); }

// A web address goes to the default browser, a mail or phone link to its desktop handler.
// Without a click or key press behind it nothing opens, so that no page can flood the
// desktop with browser windows.
void NewWindowPolicy::new_window(WebKitNavigationAction* action) {
  if (!action || route_outside_view(action, GTK_WIDGET(view_), status_, texts_)) return;
  if (!webkit_navigation_action_is_user_gesture(action)) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri) open_in_default_browser(uri, GTK_WIDGET(view_));
}

}  // namespace webshell
