// Page notifications where the desktop shows none: on a session whose bus has no
// notification service (org.freedesktop.Notifications, running or startable), a page's
// notification would reach nobody while the page was told it may show them. Such a
// notification shows in the window instead, as a bar above the page (the page shrinks to make
// room) with its title and body: pressing the bar is the notification's click (the page gets
// the focus), its close button dismisses it. Both are buttons, named for screen readers; the
// bar is announced as a notification. With a service there, the engine hands notifications
// to it as before.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <list>
#include <string>

#include "shell/core/gobject_ptr.h"
#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"
#include "shell/core/weak_ref.h"

namespace webshell {

class NotificationBars {
 public:
  // Watches the session bus for the service; bars go into `place` above the view's page.
  NotificationBars(WebKitWebView* view, GtkWindow* window, GtkBox* place, const UiTexts& texts);
  ~NotificationBars();
  NotificationBars(const NotificationBars&) = delete;
  NotificationBars& operator=(const NotificationBars&) = delete;

  // For the window's F6 cycle: whether a bar shows, holds the focus, and the focus onto the
  // newest one.
  bool shown() const { return !shown_.empty(); }
  bool has_focus() const { return focused_bar() != nullptr; }
  void focus();

  // Widget names, for finding them in the widget tree.
  static constexpr const char* kBarName = "webshell-notification";
  static constexpr const char* kOpenName = "webshell-notification-open";
  static constexpr const char* kDismissName = "webshell-notification-dismiss";

 private:
  struct Shown {
    GObjectPtr<WebKitNotification> notification;
    WeakRef<GtkWidget> bar;
    SignalConnection closed;
  };
  bool show(WebKitNotification* notification);
  void clicked(GtkWidget* bar);
  void dismiss(GtkWidget* bar);
  void drop(WebKitNotification* notification);
  bool key(const GdkEventKey* event);
  GtkWidget* focused_bar() const;
  void focus_page();
  bool served() const { return owned_ || startable_; }

  const UiTexts& texts_;
  GtkTextDirection direction_;
  WeakRef<WebKitWebView> view_;
  WeakRef<GtkWindow> window_;
  WeakRef<GtkWidget> place_;
  std::list<Shown> shown_;
  guint watch_ = 0;
  GObjectPtr<GCancellable> asking_;
  bool owned_ = false;      // the service runs
  bool startable_ = false;  // the bus would start it on the first call
  SignalConnections connections_;
};

}  // namespace webshell
