/*
 * Shows a page's notification as a bar in the window while no desktop service is known to run or
 * be startable. Two asynchronous bus queries, begun in the constructor, set the flags that show()
 * reads; a true flag makes it decline, which leaves the notification to the engine. A bar and its
 * entry in shown_ live and die together: show() adds both, and a click, a dismissal, Esc, the
 * notification's own "closed" signal or a newer bar ends in drop(), which removes both. Closing a
 * notification can therefore reach drop() twice, and the second call finds nothing to do.
 */
#include "shell/browser/window/notification_bar.h"

#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>

#include <algorithm>

namespace webshell {
namespace {

constexpr const char* kServiceName = "org.freedesktop.Notifications";
constexpr const char* kBarCss =
    "#webshell-notification { background-color: @theme_base_color; border-bottom: 1px solid @borders;"
    " padding: 4px 8px; }"
    " #webshell-notification .notification-title { font-weight: bold; }";
// Older ones give way to newer ones: the page keeps most of the window.
constexpr std::size_t kMostShown = 3;
// The body wraps to at most this many lines; the rest is cut with an ellipsis.
constexpr int kBodyLines = 3;
// Leads from a bar back to its notification. The stored pointer holds no reference: the bar's
// entry in shown_ does, and drop() destroys the bar before it erases that entry.
constexpr const char* kNotificationKey = "webshell-notification";

// An xalign of 0 means the start of the line: GTK mirrors it when the label's direction is right
// to left.
GtkWidget* text_label(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  return label;
}

// Has the signature of a GtkCallback, so it can hand itself to gtk_container_forall and reach the
// labels nested inside the buttons. The direction travels as an integer packed in the pointer.
void set_direction(GtkWidget* widget, gpointer direction) {
  gtk_widget_set_direction(widget, GtkTextDirection(GPOINTER_TO_INT(direction)));
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), set_direction, direction);
}

}  // namespace

NotificationBars::NotificationBars(WebKitWebView* view, GtkWindow* window, GtkBox* place, const UiTexts& texts)
    : texts_(texts),
      direction_(texts.count() > 0 && texts.language(0).right_to_left ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR),
      view_(view),
      window_(window),
      place_(place),
      asking_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  // The provider belongs to the screen, not to one window, so the static initialiser adds it once
  // per process, and later instances reuse it.
  static const bool styled = [&] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kBarCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    return true;
  }();
  (void)styled;
  // Whether the service runs, and whether the bus would start it: asked without waiting,
  // then followed. Until the answers come, a notification shows in the window.
  watch_ = g_bus_watch_name(
      G_BUS_TYPE_SESSION, kServiceName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) { static_cast<NotificationBars*>(self)->owned_ = true; },
      +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<NotificationBars*>(self)->owned_ = false; }, this,
      nullptr);
  // This is asked once, so startable_ keeps its answer, while owned_ follows the service as it
  // comes and goes. Both callbacks look at the error result before they touch self, because a
  // cancelled call still calls back after the destructor has run.
  g_bus_get(
      G_BUS_TYPE_SESSION, asking_.get(),
      +[](GObject*, GAsyncResult* result, gpointer self) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, &error);
        if (!bus) return;  // cancelled (this is gone), or no bus: nothing would start a service
        auto* bars = static_cast<NotificationBars*>(self);
        g_dbus_connection_call(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
            nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, bars->asking_.get(),
            +[](GObject* source, GAsyncResult* listed, gpointer self) {
              g_autoptr(GError) error = nullptr;
              g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), listed, &error);
              if (!reply) return;
              // Only the array is freed here; the strings in it belong to reply, which must
              // outlive the loop.
              g_autofree const gchar** names = nullptr;
              g_variant_get(reply, "(^a&s)", &names);
              bool startable = false;
              for (const gchar** name = names; name && *name; ++name) startable = startable || g_strcmp0(*name, kServiceName) == 0;
              static_cast<NotificationBars*>(self)->startable_ = startable;
            },
            self);
      },
      this);
  // Returning TRUE tells the engine that the notification has been shown; FALSE leaves it to the
  // engine's default handling.
  connections_.add(view, "show-notification",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNotification* notification, gpointer self) {
                     return gboolean(static_cast<NotificationBars*>(self)->show(notification));
                   }),
                   this);
  // A handler connected to the window runs before GTK's default one passes the key to the focused
  // widget, so Esc is seen here even while a button of the bar has the focus.
  connections_.add(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) {
                     return gboolean(static_cast<NotificationBars*>(self)->key(event));
                   }),
                   this);
}

// Every way back into this object is cut before the widgets go: the pending bus calls, the name
// watch, the view's, window's and buttons' signals, then each notification's "closed". Destroying
// a bar moves the focus and emits signals, and no handler should then find a half-destroyed
// object.
NotificationBars::~NotificationBars() {
  g_cancellable_cancel(asking_.get());
  if (watch_) g_bus_unwatch_name(watch_);
  connections_.clear();
  for (Shown& shown : shown_) {
    shown.closed.disconnect();
    if (auto bar = shown.bar.get()) gtk_widget_destroy(bar.get());
  }
}

// Returns true when a bar has taken the notification, false when the engine should handle it.
bool NotificationBars::show(WebKitNotification* notification) {
  if (served()) return false;  // the desktop shows it
  auto place = place_.get();
  if (!place) return false;
  // With three bars up, the front one is closed, leaving two, and the new one makes three again.
  // The local reference keeps the notification valid for drop() when closing it has already erased
  // the entry.
  while (shown_.size() >= kMostShown) {
    auto oldest = shown_.front().notification;
    webkit_notification_close(oldest.get());
    drop(oldest.get());
  }

  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_name(bar, kBarName);
  g_object_set_data(G_OBJECT(bar), kNotificationKey, notification);
  AtkObject* announced = gtk_widget_get_accessible(bar);
  atk_object_set_role(announced, ATK_ROLE_NOTIFICATION);
  // ATK refuses a null name or description, hence the empty strings.
  atk_object_set_name(announced, title ? title : "");
  atk_object_set_description(announced, body ? body : "");

  GtkWidget* open = gtk_button_new();
  gtk_widget_set_name(open, kOpenName);
  gtk_button_set_relief(GTK_BUTTON(open), GTK_RELIEF_NONE);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* heading = text_label(title);
  gtk_style_context_add_class(gtk_widget_get_style_context(heading), "notification-title");
  gtk_box_pack_start(GTK_BOX(texts), heading, FALSE, FALSE, 0);
  // Without a body there is no second label, so no blank line is left under the title.
  if (body && *body) {
    GtkWidget* words = text_label(body);
    gtk_label_set_line_wrap(GTK_LABEL(words), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(words), PANGO_WRAP_WORD_CHAR);
    // The line limit works only on a label that both wraps and ellipsizes; text_label() has set
    // the latter.
    gtk_label_set_lines(GTK_LABEL(words), kBodyLines);
    gtk_box_pack_start(GTK_BOX(texts), words, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(open), texts);
  atk_object_set_name(gtk_widget_get_accessible(open), title ? title : "");
  atk_object_set_description(gtk_widget_get_accessible(open), body ? body : "");

  GtkWidget* dismiss = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_name(dismiss, kDismissName);
  gtk_widget_set_valign(dismiss, GTK_ALIGN_CENTER);
  const std::string close_label = texts_.joined(N_("Close"), " · ");
  gtk_widget_set_tooltip_text(dismiss, close_label.c_str());
  atk_object_set_name(gtk_widget_get_accessible(dismiss), close_label.c_str());
  gtk_box_pack_start(GTK_BOX(bar), open, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(bar), dismiss, FALSE, FALSE, 0);
  // Must come after the packing: the walk reaches only children that are already in the bar.
  set_direction(bar, GINT_TO_POINTER(direction_));

  // New entries go to the back, so the front is the oldest, which show() removes first, and the
  // back is the newest, which focus() picks.
  Shown& shown = shown_.emplace_back();
  shown.notification = GObjectPtr<WebKitNotification>::retain(notification);
  shown.bar.set(bar);
  // Covers a notification closed from elsewhere, such as by the page itself: its bar goes too.
  shown.closed = SignalConnection(notification, "closed", G_CALLBACK(+[](WebKitNotification* closed, gpointer self) {
                                    static_cast<NotificationBars*>(self)->drop(closed);
                                  }),
                                  this);
  // Both buttons are packed directly into the bar, so a button's parent is the bar. Wrapping
  // either in another container would break the lookup in clicked() and dismiss().
  connections_.add(open, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
                     static_cast<NotificationBars*>(self)->clicked(gtk_widget_get_parent(GTK_WIDGET(button)));
                   }),
                   this);
  connections_.add(dismiss, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
                     static_cast<NotificationBars*>(self)->dismiss(gtk_widget_get_parent(GTK_WIDGET(button)));
                   }),
                   this);
  gtk_box_pack_start(GTK_BOX(place.get()), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  return true;
}

void NotificationBars::clicked(GtkWidget* bar) {
  auto* notification = static_cast<WebKitNotification*>(g_object_get_data(G_OBJECT(bar), kNotificationKey));
  if (!notification) return;
  focus_page();
  // As on the desktop: the page hears the click, and the notification is done with.
  auto kept = GObjectPtr<WebKitNotification>::retain(notification);
  webkit_notification_clicked(kept.get());
  webkit_notification_close(kept.get());
  drop(kept.get());
}

void NotificationBars::dismiss(GtkWidget* bar) {
  auto* notification = static_cast<WebKitNotification*>(g_object_get_data(G_OBJECT(bar), kNotificationKey));
  if (!notification) return;
  // Read before closing, since the close may already destroy the bar through drop(). Afterwards
  // the pointer must not be used.
  const bool had_focus = focused_bar() == bar;
  auto kept = GObjectPtr<WebKitNotification>::retain(notification);
  webkit_notification_close(kept.get());
  drop(kept.get());
  if (had_focus) focus_page();
}

// Does nothing for a notification without an entry, so callers may call it after a close that has
// already led here. Erasing the entry releases its reference, so a caller that still needs the
// notification holds its own.
void NotificationBars::drop(WebKitNotification* notification) {
  auto it = std::find_if(shown_.begin(), shown_.end(),
                         [&](const Shown& shown) { return shown.notification.get() == notification; });
  if (it == shown_.end()) return;
  // The first test matters when nothing is focused and the bar is already gone: two null pointers
  // would otherwise compare equal and move the focus to the page.
  const bool had_focus = focused_bar() && focused_bar() == it->bar.get().get();
  if (auto bar = it->bar.get()) gtk_widget_destroy(bar.get());
  shown_.erase(it);
  if (had_focus) focus_page();
}

// The focus sits on a button inside a bar, so the search is for the bar that is an ancestor of the
// focused widget. The result is a borrowed pointer, null when the focus is elsewhere.
GtkWidget* NotificationBars::focused_bar() const {
  auto window = window_.get();
  GtkWidget* focus = window ? gtk_window_get_focus(window.get()) : nullptr;
  for (const Shown& shown : shown_) {
    auto bar = shown.bar.get();
    if (bar && focus && gtk_widget_is_ancestor(focus, bar.get())) return bar.get();
  }
  return nullptr;
}

void NotificationBars::focus_page() {
  if (auto view = view_.get()) gtk_widget_grab_focus(GTK_WIDGET(view.get()));
}

// F6 from the page reaches the newest bar first; from a bar it goes on as from the page (to
// the downloads area when that shows). Esc in a bar dismisses its notification.
bool NotificationBars::key(const GdkEventKey* event) {
  // Caps Lock and Num Lock are left out of the mask, so Esc still works while they are on.
  const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
  if (mods != 0 || shown_.empty()) return false;
  // With the focus outside the bars, Esc is not consumed and goes on to the page or another
  // control.
  GtkWidget* bar = focused_bar();
  if (event->keyval == GDK_KEY_Escape && bar) {
    dismiss(bar);
    return true;
  }
  return false;
}

void NotificationBars::focus() {
  if (shown_.empty()) return;
  // Entering the bar as Tab would puts the focus on its first button, the one that opens the
  // notification.
  if (auto newest = shown_.back().bar.get()) gtk_widget_child_focus(newest.get(), GTK_DIR_TAB_FORWARD);
}

}  // namespace webshell
