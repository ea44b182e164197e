#include "shell/browser/window/window_keys.h"

#include "shell/browser/window/find_bar.h"
#include "shell/browser/pages/load_failures.h"
#include "shell/browser/window/shortcut_keys.h"

namespace webshell {

namespace {

// The X11 and evdev numbers of the side buttons that browsers use for history.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

}  // namespace

WindowKeys::WindowKeys(WebKitWebView* view, GtkWindow* window, LoadFailures& loads, FindBar& find, bool inspector)
    : view_(view), window_(window), loads_(loads), find_(find), inspector_(inspector) {
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     return gboolean(static_cast<WindowKeys*>(data)->key(event));
                   }),
                   this);
  // The page sees the press first; the side buttons mean nothing to it.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) {
                     return gboolean(static_cast<WindowKeys*>(data)->button(event));
                   }),
                   this);
}

WindowKeys::~WindowKeys() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (print_source_) g_source_remove(print_source_);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
}

bool WindowKeys::key(const GdkEventKey* event) {
  switch (shortcut_for(shortcut_keyval(event), GdkModifierType(event->state))) {
    case Shortcut::none:
      return false;
    case Shortcut::reload:
      if (!loads_.retry()) webkit_web_view_reload(view_);
      return true;
    case Shortcut::reload_bypassing_cache:
      if (!loads_.retry()) webkit_web_view_reload_bypass_cache(view_);
      return true;
    case Shortcut::zoom_in:
      webkit_web_view_set_zoom_level(view_, next_zoom_level(webkit_web_view_get_zoom_level(view_), +1));
      return true;
    case Shortcut::zoom_out:
      webkit_web_view_set_zoom_level(view_, next_zoom_level(webkit_web_view_get_zoom_level(view_), -1));
      return true;
    case Shortcut::zoom_reset:
      webkit_web_view_set_zoom_level(view_, 1.0);
      return true;
    case Shortcut::print:
      print_later();
      return true;
    case Shortcut::toggle_fullscreen:
      toggle_fullscreen();
      return true;
    case Shortcut::find:
      find_.open();
      return true;
    case Shortcut::back:
      webkit_web_view_go_back(view_);
      return true;
    case Shortcut::forward:
      webkit_web_view_go_forward(view_);
      return true;
    case Shortcut::close_window:
      // As the title bar's close button does: the window's delete handlers may still keep it.
      if (window_) gtk_window_close(window_);
      return true;
    case Shortcut::inspector:
      if (!inspector_) return false;
      webkit_web_inspector_show(webkit_web_view_get_inspector(view_));
      return true;
  }
  return false;
}

bool WindowKeys::button(const GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS) return false;
  if (event->button == kBackButton) {
    webkit_web_view_go_back(view_);
    return true;
  }
  if (event->button == kForwardButton) {
    webkit_web_view_go_forward(view_);
    return true;
  }
  return false;
}

// The print dialog runs its own loop; it starts after the key event has been handled.
void WindowKeys::print_later() {
  if (print_source_) return;
  print_source_ = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<WindowKeys*>(data);
        self->print_source_ = 0;
        WebKitPrintOperation* operation = webkit_print_operation_new(self->view_);
        GtkWindow* parent = self->window_;
        // `self` may be gone once the dialog returns: the window can close meanwhile.
        webkit_print_operation_run_dialog(operation, parent);
        g_object_unref(operation);
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowKeys::toggle_fullscreen() {
  if (!window_) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  const bool full = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
  if (full)
    gtk_window_unfullscreen(window_);
  else
    gtk_window_fullscreen(window_);
}

}  // namespace webshell
