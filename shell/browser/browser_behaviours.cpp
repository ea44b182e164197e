#include "shell/browser/browser_behaviours.h"

#include "shell/browser/document_lifecycle.h"
#include "shell/browser/downloads/downloads.h"
#include "shell/browser/downloads/downloads_area.h"
#include "shell/browser/navigation/context_menu.h"
#include "shell/browser/navigation/document_address.h"
#include "shell/browser/navigation/external_links.h"
#include "shell/browser/navigation/link_schemes.h"
#include "shell/browser/navigation/new_window_policy.h"
#include "shell/browser/navigation/user_activation.h"
#include "shell/browser/pages/load_failures.h"
#include "shell/browser/pages/network_process_recovery.h"
#include "shell/browser/pages/web_process_recovery.h"
#include "shell/browser/prompts/close_guard.h"
#include "shell/browser/prompts/frame_survey.h"
#include "shell/browser/prompts/opaque_origin_guard.h"
#include "shell/browser/prompts/page_dialogs.h"
#include "shell/browser/prompts/permission_prompts.h"
#include "shell/browser/window/covered_window.h"
#include "shell/browser/window/find_bar.h"
#include "shell/browser/window/focus_cycle.h"
#include "shell/browser/window/link_bubble.h"
#include "shell/browser/window/misspelled_word_menu.h"
#include "shell/browser/window/notification_bar.h"
#include "shell/browser/window/page_focus.h"
#include "shell/browser/window/status_overlay.h"
#include "shell/browser/window/unresponsive_bar.h"
#include "shell/browser/window/window_keys.h"
#include "shell/browser/window/zoom_memory.h"

namespace webshell {
namespace {

constexpr const char* kBehavioursData = "webshell-browser-behaviours";
constexpr unsigned kNoticeSeconds = 15;

struct WindowBehaviours {
  WindowBehaviours(WebKitWebView* view, GtkWindow* window, const BrowserSetup& setup)
      : lifecycle(view),
        texts(*setup.texts),
        status(window, GTK_WIDGET(view)),
        address(view, lifecycle),
        network(view, lifecycle),
        loads(view, lifecycle, *setup.texts),
        links(view, status, *setup.texts, *setup.acl, setup.label),
        new_windows(view, status, *setup.texts),
        find(view, status.overlay(), *setup.texts),
        bubble(view, status.overlay()),
        notifications(view, window, status.above(), *setup.texts),
        downloads(status.below(), window, GTK_WIDGET(view), *setup.texts),
        keys(view, window, loads, find, setup.developer_tools),
        misspelled(view),
        menu(view, *setup.texts, setup.developer_tools),
        frames(view, lifecycle),
        prompts(view, window, *setup.acl, setup.label, *setup.texts, address, frames,
                {setup.data_dir + "/permissions.json", setup.owns_data_dir}),
        zoom(view, window, lifecycle, status, *setup.texts, {setup.data_dir + "/zoom.json", setup.owns_data_dir}),
        recovery(view, lifecycle, loads, *setup.texts),
        unresponsive(view, lifecycle, *setup.texts),
        dialogs(view, window, lifecycle, *setup.texts, frames),
        close_guard(view, window, dialogs),
        covered(view, window),
        page_focus(view, window, lifecycle),
        focus_cycle(window, {[] { return true; }, [] { return false; }, [this] { page_focus.focus_page(); }},
                    {{[this] { return unresponsive.shown(); }, [this] { return unresponsive.has_focus(); },
                      [this] { unresponsive.focus(); }},
                     {[this] { return notifications.shown(); }, [this] { return notifications.has_focus(); },
                      [this] { notifications.focus(); }},
                     {[this] { return find.shown(); }, [this] { return find.has_focus(); }, [this] { find.focus(); }},
                     {[this] { return downloads.shown(); }, [this] { return downloads.has_focus(); },
                      [this] { downloads.focus(); }}}) {}
  // The rooms are told nothing more while they go.
  ~WindowBehaviours() { lifecycle.stop(); }
  WindowBehaviours(const WindowBehaviours&) = delete;
  WindowBehaviours& operator=(const WindowBehaviours&) = delete;

  // Rooms subscribe to the document lifecycle as they are built, in the order below, and are
  // told in that order: the address first, so that every later room reads the new document's
  // address at its commit.
  DocumentLifecycle lifecycle;
  const UiTexts& texts;
  StatusOverlay status;
  DocumentAddress address;
  NetworkProcessRecovery network;  // ahead of `loads`: its retry comes before any error page
  LoadFailures loads;
  LinkSchemePolicy links;
  NewWindowPolicy new_windows;
  FindBar find;
  LinkBubble bubble;
  NotificationBars notifications;  // ahead of `downloads`: F6 reaches its bars first
  DownloadsArea downloads;
  WindowKeys keys;
  MisspelledWordMenu misspelled;  // ahead of `menu`: a menu it puts aside is not labelled
  ContextMenu menu;
  FramePresence frames;
  PermissionPrompts prompts;
  ZoomMemory zoom;
  WebProcessRecovery recovery;
  UnresponsiveBar unresponsive;
  PageDialogs dialogs;
  CloseGuard close_guard;
  CoveredWindow covered;
  PageFocus page_focus;
  FocusCycle focus_cycle;  // F6: the page, the bars, the downloads area
};

GtkWidget* view_inside(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return widget;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* at = children; at && !found; at = at->next) found = view_inside(GTK_WIDGET(at->data));
    g_list_free(children);
  }
  return found;
}

// The behaviours of the window that `near` (its view, or one of the window's own controls) is in.
WindowBehaviours* behaviours_near(GtkWidget* near) {
  GtkWidget* view = view_inside(WEBKIT_IS_WEB_VIEW(near) ? near : gtk_widget_get_toplevel(near));
  return view ? static_cast<WindowBehaviours*>(g_object_get_data(G_OBJECT(view), kBehavioursData)) : nullptr;
}

// Every launch that fails says so in the window. Without a default browser the user still
// gets the address, on the clipboard.
void tell_launch_failed(GtkWidget* near, const LaunchFailure& failure) {
  WindowBehaviours* behaviours = behaviours_near(near);
  if (!behaviours) return;
  if (failure.kind == LaunchKind::web_page)
    gtk_clipboard_set_text(gtk_widget_get_clipboard(near, GDK_SELECTION_CLIPBOARD), failure.address.c_str(), -1);
  behaviours->status.show(launch_failure_notice(failure, behaviours->texts), kNoticeSeconds);
}

// Stays until another notice takes the strip: what is lost (logins, answers) is lost all along.
void tell_data_dir_problem(WindowBehaviours& behaviours, const std::string& problem) {
  const UiTexts& texts = behaviours.texts;
  behaviours.status.show(texts.lines([&](std::size_t i) {
    return texts.format(i, N_("The data folder cannot be written (%s). Logins and remembered choices are not kept."),
                        {problem});
  }),
                         0);
}

DownloadsArea* downloads_of(WebKitWebView* view) {
  auto* behaviours = static_cast<WindowBehaviours*>(g_object_get_data(G_OBJECT(view), kBehavioursData));
  return behaviours ? &behaviours->downloads : nullptr;
}

}  // namespace

void install_browser_behaviours(WebKitWebView* view, GtkWindow* window, const BrowserSetup& setup) {
  set_launch_failure_handler(tell_launch_failed);
  auto* behaviours = new WindowBehaviours(view, window, setup);
  watch_user_actions(view, window);
  guard_opaque_origin_documents(view);
  if (!setup.data_dir_problem.empty()) tell_data_dir_problem(*behaviours, setup.data_dir_problem);
  g_object_set_data_full(G_OBJECT(view), kBehavioursData, behaviours,
                         [](gpointer data) { delete static_cast<WindowBehaviours*>(data); });
  // Ends with the view's widget life, while the toplevel is still there to disconnect from.
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     g_object_set_data(G_OBJECT(widget), kBehavioursData, nullptr);
                   }),
                   nullptr);
}

void install_context_behaviours(WebKitWebContext* context, const UiTexts& texts) {
  handle_downloads(context, texts, downloads_of);
}

}  // namespace webshell
