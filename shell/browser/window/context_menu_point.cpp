/*
 * Selects the word at the caret and opens the context menu from code. The first half is JavaScript
 * text: a loop follows the focus down through nested frames and hands the element it ends at to a
 * function that widens the caret to a word. The second half builds a right-button press and
 * release and gives them to GTK's own event dispatch, so the view handles them like input.
 */
#include "shell/browser/window/context_menu_point.h"

namespace webshell {
namespace {

constexpr guint kContextButton = 3;

}  // namespace

// The word is what the caret's text node holds round the caret, letters, marks, digits,
// apostrophes and the zero-width non-joiner that Persian words carry inside them.
const char* const kSelectWordAtCaretFunction = R"JS((doc, el) => {
  const word = /[\p{L}\p{M}\p{N}'\u2019\u200c]/u;
  const around = (text, at) => {
    let s = at, e = at;
    while (s > 0 && word.test(text[s - 1])) s--;
    while (e < text.length && word.test(text[e])) e++;
    return [s, e];
  };
  if (el && (el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && /^(text|search|)$/.test(el.type)))) {
    if (el.selectionStart !== el.selectionEnd) return false;
    const [s, e] = around(el.value, el.selectionStart);
    if (e === s) return false;
    el.setSelectionRange(s, e);
    return true;
  }
  if (!el || !el.isContentEditable) return false;
  const sel = doc.getSelection();
  if (!sel || !sel.isCollapsed || !sel.rangeCount) return false;
  const node = sel.anchorNode;
  if (node && node.nodeType === Node.TEXT_NODE) {
    const [s, e] = around(node.data, sel.anchorOffset);
    if (e === s) return false;
    sel.setBaseAndExtent(node, s, node, e);
    return true;
  }
  sel.modify('move', 'backward', 'word');
  sel.modify('extend', 'forward', 'word');
  return !sel.isCollapsed;
})JS";

const std::string& select_word_at_caret_script() {
  // Built on the first call and kept for the life of the program, so the reference stays valid.
  // While a frame has the focus, the outer document's activeElement is the frame element, so the
  // loop goes down one document at a time; where contentDocument is null or throws, it stops
  // there.
  static const std::string script = std::string("(() => { const select = ") + kSelectWordAtCaretFunction + R"JS(;
  let doc = document;
  for (;;) {
    const el = doc.activeElement;
    if (el && (el.tagName === 'IFRAME' || el.tagName === 'FRAME')) {
      let inner = null;
      try { inner = el.contentDocument; } catch (e) {}
      if (inner) { doc = inner; continue; }
    }
    return select(doc, el);
  }
})())JS";
  return script;
}

void press_context_button(WebKitWebView* view, double x, double y) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view));
  // A view that is not realized has no GdkWindow yet: nothing is sent.
  if (!surface) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
  // The view's window may be its parent's: allocation is relative to that window.
  if (!gtk_widget_get_has_window(GTK_WIDGET(view))) {
    // With the view at (0, 40) in its parent's window, the point (10, 5) becomes (10, 45).
    x += allocation.x;
    y += allocation.y;
  }
  gint root_x = 0, root_y = 0;
  gdk_window_get_root_coords(surface, int(x), int(y), &root_x, &root_y);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the event's window, so each event must own one.
    event->button.window = GDK_WINDOW(g_object_ref(surface));
    event->button.send_event = TRUE;
    event->button.time = gtk_get_current_event_time();
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = root_x;
    event->button.y_root = root_y;
    event->button.button = kContextButton;
    // GDK's state is what was held just before the event: no button at the press, button 3 at the
    // release.
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON3_MASK : 0;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace webshell
