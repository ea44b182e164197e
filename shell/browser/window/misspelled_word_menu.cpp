#include "shell/browser/window/misspelled_word_menu.h"

#include <memory>

#include "shell/browser/window/context_menu_point.h"
#include "shell/core/weak_ref.h"

namespace webshell {
namespace {

// The same world as the keys' context menu: the page's scripts neither see nor change it.
constexpr const char* kSelectionWorld = "webshell-keys";

bool is_spelling_guess(WebKitContextMenuAction action) {
  return action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS || action == WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND;
}

// The engine's menu for a misspelled word under the pointer with no word selected: it has
// guesses, and its "Ignore Spelling" cannot be used.
bool misspelled_without_selection(WebKitContextMenu* menu) {
  bool guesses = false, ignore_off = false;
  for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(at->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (is_spelling_guess(action)) guesses = true;
    if (action == WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING) {
      GAction* gaction = webkit_context_menu_item_get_gaction(item);
      ignore_off = gaction && !g_action_get_enabled(gaction);
    }
  }
  return guesses && ignore_off;
}

struct Reopen {
  WeakRef<WebKitWebView> view;
  double x, y;  // in the view's pixels
};

void word_selected(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reopen> reopen(static_cast<Reopen*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) selected = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // Opened again even where no word could be selected (a field inside a frame of another
  // site): the engine's menu then shows as it was, never not at all.
  if (auto view = reopen->view.get()) press_context_button(view.get(), reopen->x, reopen->y);
}

}  // namespace

MisspelledWordMenu::MisspelledWordMenu(WebKitWebView* view) : view_(view) {
  connections_.add(
      view_, "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult*, gpointer data) {
        return gboolean(static_cast<MisspelledWordMenu*>(data)->menu(menu, event));
      }),
      this);
}

bool MisspelledWordMenu::menu(WebKitContextMenu* menu, const GdkEvent* event) {
  // Only the pointer's own press: the menu opened again, and the keyboard's, come as sent
  // events and already have the word selected.
  if (!event || event->type != GDK_BUTTON_PRESS || event->button.send_event) return false;
  if (event->button.window != gtk_widget_get_window(GTK_WIDGET(view_))) return false;
  if (!misspelled_without_selection(menu)) return false;
  double x = event->button.x, y = event->button.y;
  if (!gtk_widget_get_has_window(GTK_WIDGET(view_))) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(view_), &allocation);
    x -= allocation.x;
    y -= allocation.y;
  }
  webkit_web_view_evaluate_javascript(view_, select_word_at_caret_script().c_str(), -1, kSelectionWorld, nullptr,
                                      nullptr, word_selected, new Reopen{WeakRef<WebKitWebView>(view_), x, y});
  return true;
}

}  // namespace webshell
