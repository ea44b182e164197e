#include "shell/browser/navigation/link_schemes.h"

#include <gio/gio.h>

#include <array>
#include <string>

#include "shell/browser/window/status_overlay.h"
#include "shell/core/asset_origin.h"

namespace webshell {
namespace {

constexpr unsigned kNoticeSeconds = 6;

constexpr std::array<std::string_view, 6> kViewSchemes{"http", "https", kAssetScheme, "about", "data", "blob"};
constexpr std::array<std::string_view, 4> kDesktopSchemes{"mailto", "tel", "sms", "geo"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view scheme) {
  for (std::string_view entry : list)
    if (entry == scheme) return true;
  return false;
}

std::string scheme_of(std::string_view uri) {
  const std::string text(uri);
  const char* scheme = g_uri_peek_scheme(text.c_str());  // interned, lower-cased, or null
  return scheme ? scheme : "";
}

void launch_default_handler(const std::string& uri, GtkWidget* near) {
  GdkDisplay* display = near ? gtk_widget_get_display(near) : gdk_display_get_default();
  g_autoptr(GdkAppLaunchContext) launch = display ? gdk_display_get_app_launch_context(display) : nullptr;
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), launch ? G_APP_LAUNCH_CONTEXT(launch) : nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        g_autoptr(GError) error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error))
          g_warning("no desktop application took the link: %s", error->message);
      },
      nullptr);
}

}  // namespace

LinkRoute link_route(std::string_view uri) {
  const std::string scheme = scheme_of(uri);
  if (scheme.empty()) return LinkRoute::refused;
  if (listed(kViewSchemes, scheme)) return LinkRoute::view;
  if (listed(kDesktopSchemes, scheme)) return LinkRoute::desktop;
  return LinkRoute::refused;
}

bool route_outside_view(WebKitNavigationAction* action, GtkWidget* near, StatusOverlay& status, const UiTexts& texts) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return false;
  switch (link_route(uri)) {
    case LinkRoute::view:
      return false;
    case LinkRoute::desktop:
      // Without a click or key press behind it a page could start mail or calls on its own.
      if (webkit_navigation_action_is_user_gesture(action))
        launch_default_handler(uri, near);
      else
        g_info("a link for a desktop application was followed without a user action; not opened");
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

LinkSchemePolicy::LinkSchemePolicy(WebKitWebView* view, StatusOverlay& status, const UiTexts& texts)
    : view_(view), status_(status), texts_(texts) {
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return gboolean(FALSE);
                     auto* self = static_cast<LinkSchemePolicy*>(data);
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     if (!route_outside_view(action, GTK_WIDGET(view), self->status_, self->texts_)) return gboolean(FALSE);
                     // Ignored before it starts: the page stays and no load fails.
                     webkit_policy_decision_ignore(decision);
                     return gboolean(TRUE);
                   }),
                   this);
}

LinkSchemePolicy::~LinkSchemePolicy() { g_signal_handlers_disconnect_by_data(view_, this); }

}  // namespace webshell
