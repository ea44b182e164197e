#include "shell/browser/navigation/user_activation.h"

namespace webshell {
namespace {

constexpr const char* kActionData = "webshell-user-action";

// The monotonic time of the latest action not yet taken; 0 when there is none.
struct LatestAction {
  gint64 at = 0;
};

LatestAction* latest_of(WebKitWebView* view) {
  return static_cast<LatestAction*>(g_object_get_data(G_OBJECT(view), kActionData));
}

void noted(gpointer view) {
  if (LatestAction* latest = latest_of(static_cast<WebKitWebView*>(view))) latest->at = g_get_monotonic_time();
}

}  // namespace

void watch_user_actions(WebKitWebView* view, GtkWindow* window) {
  g_object_set_data_full(G_OBJECT(view), kActionData, new LatestAction,
                         [](gpointer data) { delete static_cast<LatestAction*>(data); });
  // Only real input reaches these handlers: a page's script can make DOM events, not GTK ones.
  auto on_input = +[](GtkWidget*, GdkEvent*, gpointer view) {
    noted(view);
    return gboolean(FALSE);
  };
  g_signal_connect_object(window, "key-press-event", G_CALLBACK(on_input), view, GConnectFlags(0));
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_input), view);
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer view) {
                     noted(view);
                     return gboolean(FALSE);
                   }),
                   view);
}

bool take_user_action(WebKitWebView* view) {
  LatestAction* latest = latest_of(view);
  if (!latest || latest->at == 0) return false;
  const bool recent = g_get_monotonic_time() - latest->at <= static_cast<gint64>(kUserActionSeconds * G_USEC_PER_SEC);
  latest->at = 0;
  return recent;
}

}  // namespace webshell
