/*
 * Builds one object per window, connects it to signals of the view and the toplevel, and hangs it
 * on the view as object data. Requests for new windows and key presses run through that object,
 * which also owns the status overlay, the failed loads and the permission prompts. Downloads are
 * announced per context, so their handler finds the right overlay through the view's data. The
 * object ends when the view is destroyed.
 */
#include "shell/browser_behaviours.h"

#include <memory>

#include "shell/downloads.h"
#include "shell/external_links.h"
#include "shell/load_failures.h"
#include "shell/permission_prompts.h"
#include "shell/runtime_impl.h"
#include "shell/shortcut_keys.h"
#include "shell/status_overlay.h"
#include "shell/web_window.h"

namespace webshell {
namespace {

constexpr const char* kBehavioursData = "webshell-browser-behaviours";

class WindowBehaviours {
 public:
  explicit WindowBehaviours(WebWindow& window)
      : view_(window.view()),
        window_(window.window()),
        status_(window_, GTK_WIDGET(view_)),
        loads_(view_),
        prompts_(view_, window_, window.runtime().context().acl, window.label(),
                 [this] { return loads_.document_url(); }) {
    // GObject sets window_ to null when the toplevel goes first; the destructor and
    // toggle_fullscreen() rely on that test.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
                       static_cast<WindowBehaviours*>(data)->new_window(action);
                       // Null tells WebKit that no view was made for the request, so the page gets
                       // no window to script.
                       return static_cast<GtkWidget*>(nullptr);
                     }),
                     this);
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
                       // FALSE leaves every other kind of decision, such as ordinary navigation,
                       // to WebKit's default handling.
                       if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return gboolean(FALSE);
                       static_cast<WindowBehaviours*>(data)->new_window(
                           webkit_navigation_policy_decision_get_navigation_action(
                               WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
                       // Ignored even when new_window() opened nothing, so that the engine does
                       // not go on with the request itself; TRUE then ends the signal's emission.
                       webkit_policy_decision_ignore(decision);
                       return gboolean(TRUE);
                     }),
                     this);
    // On the toplevel, so that the keys work wherever the focus is inside the window.
    g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                       return gboolean(static_cast<WindowBehaviours*>(data)->key(event));
                     }),
                     this);
  }

  ~WindowBehaviours() {
    // A print still waiting in the main loop holds a plain pointer to this object and must not run
    // after it is gone.
    if (print_source_) g_source_remove(print_source_);
    // The signal connections hold no reference to this object, so both widgets, which may live on,
    // have to forget it here.
    g_signal_handlers_disconnect_by_data(view_, this);
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    }
  }
  WindowBehaviours(const WindowBehaviours&) = delete;
  WindowBehaviours& operator=(const WindowBehaviours&) = delete;

  StatusOverlay& status() { return status_; }

 private:
  // A page asked for a new window or tab: a web address goes to the default browser, and
  // this window stays on its page. Without a click or key press behind it nothing opens,
  // so that no page can flood the desktop with browser windows.
  void new_window(WebKitNavigationAction* action) {
    if (!action || !webkit_navigation_action_is_user_gesture(action)) return;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri) open_in_default_browser(uri, GTK_WIDGET(view_));
  }

  bool key(const GdkEventKey* event) {
    switch (shortcut_for(shortcut_keyval(event), GdkModifierType(event->state))) {
      case Shortcut::none:
        return false;
      case Shortcut::reload:
        // A true from retry() takes the place of the reload; only otherwise is the view itself
        // reloaded.
        if (!loads_.retry()) webkit_web_view_reload(view_);
        return true;
      case Shortcut::reload_bypassing_cache:
        if (!loads_.retry()) webkit_web_view_reload_bypass_cache(view_);
        return true;
      case Shortcut::zoom_in:
        // From 1.0 the next level up is 1.1 and the next one down 0.9.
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
    }
    return false;
  }

  // The print dialog runs its own loop; it starts after the key event has been handled.
  void print_later() {
    // A repeated key press adds no second dialog while one is still waiting to start.
    if (print_source_) return;
    print_source_ = g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<WindowBehaviours*>(data);
          // Cleared before the dialog runs, since the object may not be touched afterwards. A
          // leftover id would make the destructor remove a source that has already ended.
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

  void toggle_fullscreen() {
    if (!window_) return;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    // Asks GDK for the present state instead of keeping a flag, so a change made by the window
    // manager counts too. A toplevel without a GdkWindow yet counts as not full screen.
    const bool full = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
    if (full)
      gtk_window_unfullscreen(window_);
    else
      gtk_window_fullscreen(window_);
  }

  WebKitWebView* view_;
  GtkWindow* window_;  // weak
  StatusOverlay status_;
  LoadFailures loads_;
  // Declared after loads_, which its address callback reads: members are destroyed in reverse
  // order, so loads_ is still there while this one goes.
  PermissionPrompts prompts_;
  guint print_source_ = 0;
};

// Null for a view that has no behaviours installed or has already been destroyed.
StatusOverlay* status_of(WebKitWebView* view) {
  auto* behaviours = static_cast<WindowBehaviours*>(g_object_get_data(G_OBJECT(view), kBehavioursData));
  return behaviours ? &behaviours->status() : nullptr;
}

}  // namespace

void install_browser_behaviours(WebWindow& window) {
  WebKitWebView* view = window.view();
  auto* behaviours = new WindowBehaviours(window);
  // The view owns the object from here on: the deleter runs when the data is replaced or, at the
  // latest, when the view is finalized.
  g_object_set_data_full(G_OBJECT(view), kBehavioursData, behaviours,
                         [](gpointer data) { delete static_cast<WindowBehaviours*>(data); });
  // Ends with the view's widget life, while the toplevel is still there to disconnect from.
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     // Storing null runs the deleter. GTK may emit "destroy" more than once; a
                     // later emission finds no data and deletes nothing.
                     g_object_set_data(G_OBJECT(widget), kBehavioursData, nullptr);
                   }),
                   nullptr);
}

// The lookup is passed as a function because one context can serve several views, each with its
// own overlay.
void install_context_behaviours(WebKitWebContext* context) { handle_downloads(context, status_of); }

}  // namespace webshell
