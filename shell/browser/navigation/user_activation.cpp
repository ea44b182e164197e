#include "shell/browser/navigation/user_activation.h"

#include "shell/core/signal_connection.h"

namespace webshell {
namespace {

constexpr const char* kActionData = "webshell-user-action";

// The monotonic time of the latest action not yet taken (0: none), kept on the toplevel so
// that the window's own controls and its page spend the same actions.
struct LatestAction {
  gint64 at = 0;
  // The last key press noted. The engine hands a key press the page left alone back to GTK
  // as the same event once more; that is no second press.
  guint32 key_time = 0;
  guint16 key_code = 0;
  guint key_state = 0;
  SignalConnections inputs;
};

LatestAction* latest_near(GtkWidget* widget) {
  GtkWidget* toplevel = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  if (!toplevel || !gtk_widget_is_toplevel(toplevel)) return nullptr;
  return static_cast<LatestAction*>(g_object_get_data(G_OBJECT(toplevel), kActionData));
}

void noted(LatestAction* latest) { latest->at = g_get_monotonic_time(); }

void key_noted(LatestAction* latest, const GdkEventKey* key) {
  // Events made in this process may carry no time; real ones always do.
  if (key->time != GDK_CURRENT_TIME && key->time == latest->key_time && key->hardware_keycode == latest->key_code &&
      key->state == latest->key_state)
    return;
  latest->key_time = key->time;
  latest->key_code = key->hardware_keycode;
  latest->key_state = key->state;
  noted(latest);
}

}  // namespace

void watch_user_actions(WebKitWebView* view, GtkWindow* window) {
  auto* latest = new LatestAction;
  // Only real input reaches these handlers: a page's script can make DOM events, not GTK ones.
  auto on_press = +[](GtkWidget*, GdkEventButton* button, gpointer data) {
    // GTK adds a double- and triple-click event after the presses it stands for.
    if (button->type == GDK_BUTTON_PRESS) noted(static_cast<LatestAction*>(data));
    return gboolean(FALSE);
  };
  latest->inputs.add(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer data) {
                       key_noted(static_cast<LatestAction*>(data), key);
                       return gboolean(FALSE);
                     }),
                     latest);
  latest->inputs.add(view, "button-press-event", G_CALLBACK(on_press), latest);
  latest->inputs.add(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
                       noted(static_cast<LatestAction*>(data));
                       return gboolean(FALSE);
                     }),
                     latest);
  g_object_set_data_full(G_OBJECT(window), kActionData, latest,
                         [](gpointer data) { delete static_cast<LatestAction*>(data); });
}

bool take_user_action(WebKitWebView* view) {
  LatestAction* latest = latest_near(GTK_WIDGET(view));
  if (!latest || latest->at == 0) return false;
  const bool recent = g_get_monotonic_time() - latest->at <= static_cast<gint64>(kUserActionSeconds * G_USEC_PER_SEC);
  latest->at = 0;
  return recent;
}

void spend_user_action(GtkWidget* widget) {
  if (LatestAction* latest = latest_near(widget)) latest->at = 0;
}

}  // namespace webshell
