#include "shell/browser/navigation/context_menu.h"

#include <string>

#include "shell/browser/navigation/external_links.h"

namespace webshell {
namespace {

// Items that would open a window or a frame of their own, which the shell never does.
bool opens_elsewhere(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return true;
    default:
      return false;
  }
}

bool same_origin(const char* a, const char* b) {
  if (!a || !b) return false;
  WebKitSecurityOrigin* first = webkit_security_origin_new_for_uri(a);
  WebKitSecurityOrigin* second = webkit_security_origin_new_for_uri(b);
  g_autofree gchar* first_text = first ? webkit_security_origin_to_string(first) : nullptr;
  g_autofree gchar* second_text = second ? webkit_security_origin_to_string(second) : nullptr;
  if (first) webkit_security_origin_unref(first);
  if (second) webkit_security_origin_unref(second);
  // Opaque origins have no text and equal nothing.
  return first_text && second_text && g_str_equal(first_text, second_text);
}

}  // namespace

ContextMenu::ContextMenu(WebKitWebView* view, const UiTexts& texts, bool developer_tools)
    : view_(view), texts_(texts), developer_tools_(developer_tools),
      open_link_(g_simple_action_new(kOpenLinkAction, G_VARIANT_TYPE_STRING)) {
  g_signal_connect(open_link_, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* uri, gpointer data) {
                     static_cast<ContextMenu*>(data)->open_link(g_variant_get_string(uri, nullptr));
                   }),
                   this);
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer data) {
                     static_cast<ContextMenu*>(data)->populate(menu, hit);
                     return gboolean(FALSE);
                   }),
                   this);
}

ContextMenu::~ContextMenu() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(open_link_, this);
  g_object_unref(open_link_);
}

void ContextMenu::populate(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* at = items; at; at = at->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(at->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK) {
      // The engine's own item follows the link's target, and a new window is no window here.
      const gint position = g_list_position(webkit_context_menu_get_items(menu),
                                            g_list_find(webkit_context_menu_get_items(menu), item));
      webkit_context_menu_remove(menu, item);
      const bool here = same_origin(link, webkit_web_view_get_uri(view_));
      if (link && (here || opens_in_default_browser(link))) {
        const std::string label =
            texts_.joined(here ? N_("Open Link") : N_("Open Link in the Browser"), " · ");
        webkit_context_menu_insert(menu,
                                   webkit_context_menu_item_new_from_gaction(G_ACTION(open_link_), label.c_str(),
                                                                             g_variant_new_string(link)),
                                   position);
      }
      continue;
    }
    if (opens_elsewhere(action) || (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT && !developer_tools_))
      webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // Separators left first, last or twice in a row by the removals.
  for (bool removed = true; removed;) {
    removed = false;
    WebKitContextMenuItem* previous = nullptr;
    for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(at->data);
      if (webkit_context_menu_item_is_separator(item) &&
          (!previous || webkit_context_menu_item_is_separator(previous) || !at->next)) {
        webkit_context_menu_remove(menu, item);
        removed = true;
        break;
      }
      previous = item;
    }
  }
}

void ContextMenu::open_link(const char* uri) {
  if (!uri) return;
  if (same_origin(uri, webkit_web_view_get_uri(view_)))
    webkit_web_view_load_uri(view_, uri);
  else
    open_in_default_browser(uri, GTK_WIDGET(view_));
}

}  // namespace webshell
