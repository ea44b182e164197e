#include "shell/browser/window/window_keys.h"

#include <cmath>
#include <memory>
#include <string>
#include "shell/browser/pages/load_failures.h"
#include "shell/browser/window/context_menu_point.h"
#include "shell/browser/window/find_bar.h"
#include "shell/browser/window/shortcut_keys.h"

namespace webshell {

namespace {

// The X11 and evdev numbers of the side buttons that browsers use for history.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// A world of its own, so that the page's scripts neither see nor change what it asks.
constexpr const char* kFocusWorld = "webshell-keys";
// Where the context menu of the focused element opens, in the view's CSS pixels: the middle
// of the focused element (inside frames of the page's origin too) or of the selection,
// within the viewport; the top start corner of the viewport when nothing is focused. In a
// text field the word at the caret is selected first, as a right click on it would on other
// systems.
const std::string& focus_point_script() {
  static const std::string script =
      std::string("(() => {\n  const selectWordAtCaret = ") + kSelectWordAtCaretFunction + ";\n" + R"JS(
  const isField = el => el && (el.tagName === 'TEXTAREA' || el.tagName === 'INPUT');
  // Where a field's selection starts: a copy of the field's text up to it, laid out alike.
  const fieldSelectionRect = (doc, el) => {
    const box = el.getBoundingClientRect(), style = doc.defaultView.getComputedStyle(el);
    const mirror = doc.createElement('div');
    for (const name of ['font', 'letterSpacing', 'wordSpacing', 'textTransform', 'textIndent', 'lineHeight', 'padding',
                        'border', 'boxSizing', 'direction', 'textAlign'])
      mirror.style[name] = style[name];
    Object.assign(mirror.style, {position: 'fixed', left: box.left + 'px', top: box.top + 'px', width: box.width + 'px',
                                 visibility: 'hidden', overflow: 'hidden',
                                 whiteSpace: el.tagName === 'TEXTAREA' ? 'pre-wrap' : 'pre', overflowWrap: 'break-word'});
    const start = el.selectionStart || 0, end = el.selectionEnd || start;
    mirror.textContent = el.value.slice(0, start);
    const mark = doc.createElement('span');
    mark.textContent = el.value.slice(start, end) || '\u200b';
    mirror.appendChild(mark);
    (doc.body || doc.documentElement).appendChild(mirror);
    const r = mark.getBoundingClientRect();
    mirror.remove();
    const left = r.left - el.scrollLeft, top = r.top - el.scrollTop;
    if (top < box.top || top > box.bottom || left < box.left || left > box.right) return box;
    return {left, top, width: Math.max(r.width, 2), height: r.height};
  };
  let doc = document, x = 0, y = 0;
  for (;;) {
    const el = doc.activeElement;
    if (el && (el.tagName === 'IFRAME' || el.tagName === 'FRAME')) {
      let inner = null;
      try { inner = el.contentDocument; } catch (e) {}
      if (inner) { const r = el.getBoundingClientRect(); x += r.left; y += r.top; doc = inner; continue; }
    }
    selectWordAtCaret(doc, el);
    let r = null;
    const sel = doc.getSelection && doc.getSelection();
    if (isField(el))
      r = fieldSelectionRect(doc, el);
    else if (sel && sel.rangeCount && !sel.isCollapsed && (!el || el === doc.body || el.contains(sel.anchorNode)))
      r = sel.getRangeAt(0).getBoundingClientRect();
    else if (el && el !== doc.body && el !== doc.documentElement)
      r = el.getBoundingClientRect();
    const view = doc.defaultView;
    const w = view.innerWidth, h = view.innerHeight;
    let px = 16, py = 16;
    if (r && r.width + r.height > 0) {
      px = Math.min(Math.max(r.left + Math.min(r.width / 2, 24), 4), w - 4);
      py = Math.min(Math.max(r.top + Math.min(r.height / 2, 12), 4), h - 4);
    }
    return JSON.stringify({x: x + px, y: y + py});
  }
})())JS";
  return script;
}

struct MenuRequest {
  WeakRef<WebKitWebView> view;
};

void focus_point_found(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<MenuRequest> request(static_cast<MenuRequest*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  auto view = request->view.get();
  if (!value || !view || !jsc_value_is_string(value)) return;
  g_autofree gchar* text = jsc_value_to_string(value);
  JSCContext* context = jsc_value_get_context(value);
  g_autoptr(JSCValue) point = jsc_value_new_from_json(context, text);
  if (!point || !jsc_value_is_object(point)) return;
  g_autoptr(JSCValue) x = jsc_value_object_get_property(point, "x");
  g_autoptr(JSCValue) y = jsc_value_object_get_property(point, "y");
  const double zoom = webkit_web_view_get_zoom_level(view.get());
  const double px = jsc_value_to_double(x) * zoom, py = jsc_value_to_double(y) * zoom;
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  press_context_button(view.get(), px, py);
}

}  // namespace

WindowKeys::WindowKeys(WebKitWebView* view, GtkWindow* window, LoadFailures& loads, FindBar& find, bool inspector)
    : view_(view), window_(window), loads_(loads), find_(find), inspector_(inspector) {
  connections_.add(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     return gboolean(static_cast<WindowKeys*>(data)->key(event));
                   }),
                   this);
  // The page sees the press first; the side buttons mean nothing to it.
  connections_.add(view_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) {
                     return gboolean(static_cast<WindowKeys*>(data)->button(event));
                   }),
                   this);
}

WindowKeys::~WindowKeys() {
  if (print_source_) g_source_remove(print_source_);
}

bool WindowKeys::key(const GdkEventKey* event) {
  switch (shortcut_for(shortcut_keyval(event), GdkModifierType(event->state))) {
    case Shortcut::none:
      return false;
    case Shortcut::reload:
      reload(false);
      return true;
    case Shortcut::reload_bypassing_cache:
      reload(true);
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
      if (auto window = window_.get()) gtk_window_close(window.get());
      return true;
    case Shortcut::inspector:
      if (!inspector_) return false;
      webkit_web_inspector_show(webkit_web_view_get_inspector(view_));
      return true;
    case Shortcut::context_menu:
      return context_menu_at_focus();
  }
  return false;
}

// A hung page would take the reload only once its script ends: its process is ended instead,
// and the page loads again in a new one.
void WindowKeys::reload(bool bypass_cache) {
  if (!webkit_web_view_get_is_web_process_responsive(view_)) {
    webkit_web_view_terminate_web_process(view_);
    return;
  }
  if (loads_.retry()) return;
  if (bypass_cache)
    webkit_web_view_reload_bypass_cache(view_);
  else
    webkit_web_view_reload(view_);
}

// The engine's own key opens the menu at a corner of the screen: it is opened instead where
// the focused element is, as a right click there would. The shell's own controls keep
// GTK's handling of the key.
bool WindowKeys::context_menu_at_focus() {
  if (!gtk_widget_has_focus(GTK_WIDGET(view_)) || !webkit_web_view_get_is_web_process_responsive(view_)) return false;
  webkit_web_view_evaluate_javascript(view_, focus_point_script().c_str(), -1, kFocusWorld, nullptr, nullptr,
                                      focus_point_found, new MenuRequest{WeakRef<WebKitWebView>(view_)});
  return true;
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
        auto parent = self->window_.get();
        // `self` may be gone once the dialog returns: the window can close meanwhile.
        webkit_print_operation_run_dialog(operation, parent.get());
        g_object_unref(operation);
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowKeys::toggle_fullscreen() {
  auto window = window_.get();
  if (!window) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.get()));
  const bool full = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
  if (full)
    gtk_window_unfullscreen(window.get());
  else
    gtk_window_fullscreen(window.get());
}

}  // namespace webshell
