/*
 * Rewrites the engine's context menu each time it is about to open. The "context-menu" signal
 * leads to populate, which swaps or drops the link item, removes items the shell does not offer,
 * has relabel reword what is left, and finally tidies the separators. The swapped-in link item
 * carries its address as the parameter of one shared action, whose activation comes back through
 * open_link. Both ends compare origins with same_origin, once when the menu is built and again
 * when the item is chosen.
 */
#include "shell/browser/navigation/context_menu.h"

#include <string>

#include "shell/browser/navigation/external_links.h"
#include "shell/browser/navigation/context_menu_labels.h"

namespace webshell {
namespace {

// Items that would open a window or a frame of their own, which the shell never does.
bool opens_elsewhere(WebKitContextMenuAction action) {
  // The plain open-link action is not listed, because populate replaces or drops that item before
  // it asks here.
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

// The engine's stock items in the shell's languages, each keeping its action and whether it
// can be used now; submenus (fonts, input methods) too.
void relabel(WebKitContextMenu* menu, const UiTexts& texts) {
  // Walks a copy of the list, since the remove and insert below change the menu's own list. Each
  // replacement goes back to the index it came from, so position stays right for the items after
  // it; it advances past skipped items and separators too.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  guint position = 0;
  for (GList* at = items; at; at = at->next, ++position) {
    auto* item = static_cast<WebKitContextMenuItem*>(at->data);
    if (webkit_context_menu_item_is_separator(item)) continue;
    WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item);
    // Done before the msgid check, so that the entries of a submenu are reworded even when its
    // parent item keeps its label.
    if (submenu) relabel(submenu, texts);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    const char* msgid = stock_item_msgid(action);
    if (!msgid) continue;
    const std::string label = texts.joined(msgid, " · ");
    GAction* old_action = webkit_context_menu_item_get_gaction(item);
    const bool enabled = !old_action || g_action_get_enabled(old_action);
    WebKitContextMenuItem* replacement = nullptr;
    if (submenu) {
      // A submenu can belong to just one item at a time, so it is detached from the old item
      // first. The extra reference keeps it alive between the two owners.
      g_object_ref(submenu);
      webkit_context_menu_item_set_submenu(item, nullptr);
      replacement = webkit_context_menu_item_new_with_submenu(label.c_str(), submenu);
      g_object_unref(submenu);
    } else {
      replacement = webkit_context_menu_item_new_from_stock_action_with_label(action, label.c_str());
      GAction* new_action = webkit_context_menu_item_get_gaction(replacement);
      // Only the disabled state needs carrying over: Back with no history must stay greyed out
      // after the swap.
      if (!enabled && G_IS_SIMPLE_ACTION(new_action)) g_simple_action_set_enabled(G_SIMPLE_ACTION(new_action), FALSE);
    }
    webkit_context_menu_remove(menu, item);
    webkit_context_menu_insert(menu, replacement, gint(position));
  }
  g_list_free(items);
}

}  // namespace

// Both handlers receive this object as a raw pointer. The connections member is declared after the
// action and so is destroyed before it.
ContextMenu::ContextMenu(WebKitWebView* view, const UiTexts& texts, bool developer_tools)
    : view_(view), texts_(texts), developer_tools_(developer_tools),
      open_link_(GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kOpenLinkAction, G_VARIANT_TYPE_STRING))) {
  connections_.add(open_link_.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* uri, gpointer data) {
                     static_cast<ContextMenu*>(data)->open_link(g_variant_get_string(uri, nullptr));
                   }),
                   this);
  connections_.add(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer data) {
                     static_cast<ContextMenu*>(data)->populate(menu, hit);
                     // FALSE lets the engine go on and show the edited menu; TRUE would suppress
                     // it.
                     return gboolean(FALSE);
                   }),
                   this);
}

void ContextMenu::populate(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  // A copy again, because items are removed from the menu during the walk. Its indexes go stale
  // after the first removal, which is why the link item's position is looked up in the live list,
  // before that item is taken out.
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
      // A link that is neither of the page's origin nor a web address, such as mailto:, gets no
      // replacement, so the menu then has no open item.
      if (link && (here || opens_in_default_browser(link))) {
        const std::string label =
            texts_.joined(here ? N_("Open Link") : N_("Open Link in the Browser"), " · ");
        // The new item is not a stock one, so relabel finds no msgid for it and leaves this
        // wording alone.
        webkit_context_menu_insert(menu,
                                   webkit_context_menu_item_new_from_gaction(G_ACTION(open_link_.get()), label.c_str(),
                                                                             g_variant_new_string(link)),
                                   position);
      }
      continue;
    }
    if (opens_elsewhere(action) || (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT && !developer_tools_))
      webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  relabel(menu, texts_);
  // Separators left first, last or twice in a row by the removals.
  for (bool removed = true; removed;) {
    // Each removal invalidates the list being walked, so the scan restarts until a pass removes
    // nothing. With S for a separator, S Copy S S Reload S becomes Copy S S Reload S, then Copy S
    // Reload S, then Copy S Reload.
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
  // Checked anew because the view may have moved to another page since the menu was built.
  if (same_origin(uri, webkit_web_view_get_uri(view_)))
    webkit_web_view_load_uri(view_, uri);
  else
    open_in_default_browser(uri, GTK_WIDGET(view_));
}

}  // namespace webshell
