#include "shell/browser/browser_behaviours.h"

#include "shell/browser/close_guard.h"
#include "shell/browser/context_menu.h"
#include "shell/browser/covered_window.h"
#include "shell/browser/document_address.h"
#include "shell/browser/external_links.h"
#include "shell/browser/downloads.h"
#include "shell/browser/downloads_area.h"
#include "shell/browser/find_bar.h"
#include "shell/browser/focus_cycle.h"
#include "shell/browser/link_bubble.h"
#include "shell/browser/link_schemes.h"
#include "shell/browser/load_failures.h"
#include "shell/browser/network_process_recovery.h"
#include "shell/browser/new_window_policy.h"
#include "shell/browser/opaque_origin_guard.h"
#include "shell/browser/page_dialogs.h"
#include "shell/browser/page_focus.h"
#include "shell/browser/permission_prompts.h"
#include "shell/browser/status_overlay.h"
#include "shell/browser/unresponsive_bar.h"
#include "shell/browser/user_activation.h"
#include "shell/browser/web_process_recovery.h"
#include "shell/browser/window_keys.h"
#include "shell/browser/zoom_memory.h"

namespace webshell {
namespace {

constexpr const char* kBehavioursData = "webshell-browser-behaviours";
constexpr unsigned kNoticeSeconds = 15;

struct WindowBehaviours {
  WindowBehaviours(WebKitWebView* view, GtkWindow* window, const BrowserSetup& setup)
      : texts(*setup.texts),
        status(window, GTK_WIDGET(view)),
        address(view),
        network(view),
        loads(view, *setup.texts),
        links(view, status, *setup.texts),
        new_windows(view, status, *setup.texts),
        find(view, status.overlay(), *setup.texts),
        bubble(view, status.overlay()),
        downloads(status.overlay(), window, *setup.texts),
        keys(view, window, loads, find, setup.developer_tools),
        menu(view, *setup.texts, setup.developer_tools),
        prompts(view, window, *setup.acl, setup.label, *setup.texts, address, setup.data_dir + "/permissions.json"),
        zoom(view, window, status, *setup.texts, setup.data_dir + "/zoom.json"),
        recovery(view, loads, *setup.texts),
        unresponsive(view, *setup.texts),
        dialogs(view, window, *setup.texts),
        close_guard(view, window, dialogs),
        covered(view, window),
        page_focus(view, window),
        focus_cycle(window, {[] { return true; }, [] { return false; }, [this] { page_focus.focus_page(); }},
                    {{[this] { return unresponsive.shown(); }, [this] { return unresponsive.has_focus(); },
                      [this] { unresponsive.focus(); }},
                     {[this] { return find.shown(); }, [this] { return find.has_focus(); }, [this] { find.focus(); }},
                     {[this] { return downloads.shown(); }, [this] { return downloads.has_focus(); },
                      [this] { downloads.focus(); }}}) {}

  const UiTexts& texts;
  StatusOverlay status;
  DocumentAddress address;
  NetworkProcessRecovery network;  // ahead of `loads`: its retry comes before any error page
  LoadFailures loads;
  LinkSchemePolicy links;
  NewWindowPolicy new_windows;
  FindBar find;
  LinkBubble bubble;
  DownloadsArea downloads;
  WindowKeys keys;
  ContextMenu menu;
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

// Without a default browser the user still gets the address: on the clipboard, and named in
// the window.
void tell_browser_missing(GtkWidget* near, const std::string& uri) {
  auto* behaviours = static_cast<WindowBehaviours*>(g_object_get_data(G_OBJECT(near), kBehavioursData));
  if (!behaviours) return;
  gtk_clipboard_set_text(gtk_widget_get_clipboard(near, GDK_SELECTION_CLIPBOARD), uri.c_str(), -1);
  const UiTexts& texts = behaviours->texts;
  behaviours->status.show(texts.lines([&](std::size_t i) {
    return texts.format(i, N_("No web browser is set up to open %s. The address is on the clipboard."), {uri});
  }),
                          kNoticeSeconds);
}

DownloadsArea* downloads_of(WebKitWebView* view) {
  auto* behaviours = static_cast<WindowBehaviours*>(g_object_get_data(G_OBJECT(view), kBehavioursData));
  return behaviours ? &behaviours->downloads : nullptr;
}

}  // namespace

void install_browser_behaviours(WebKitWebView* view, GtkWindow* window, const BrowserSetup& setup) {
  set_browser_missing_handler(tell_browser_missing);
  auto* behaviours = new WindowBehaviours(view, window, setup);
  watch_user_actions(view, window);
  guard_opaque_origin_documents(view);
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
