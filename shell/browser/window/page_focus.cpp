#include "shell/browser/window/page_focus.h"

namespace webshell {
namespace {

constexpr const char* kFocusWorld = "webshell-focus";
// The engine tells a screen reader that the document has the focus only while an element of
// it does: the root element takes it, without scrolling. It stays focusable only until it
// loses the focus (the engine would take the focus away from an element that is not
// focusable), so Tab and clicks go on as the page has them. A page's own focus (autofocus,
// a field) is kept.
constexpr const char* kFocusDocumentScript = R"JS((() => {
  const doc = document, root = doc.documentElement, active = doc.activeElement;
  if (!root || (active && active !== doc.body && active !== root)) return;
  if (!root.hasAttribute('tabindex')) {
    root.tabIndex = -1;
    root.addEventListener('blur', () => root.removeAttribute('tabindex'), {once: true});
  }
  root.focus({preventScroll: true});
})())JS";

}  // namespace

PageFocus::PageFocus(WebKitWebView* view, GtkWindow* window, DocumentLifecycle& lifecycle)
    : view_(view), window_(window) {
  lifecycle.on_finished([this] { load_finished(); });
  // Back from a bar or a dialog: the root element gave up the focus when the view lost it.
  connections_.add(view_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer data) {
                     static_cast<PageFocus*>(data)->focus_document();
                     return gboolean(FALSE);
                   }),
                   this);
}

void PageFocus::focus_document() {
  webkit_web_view_evaluate_javascript(view_, kFocusDocumentScript, -1, kFocusWorld, nullptr, nullptr, nullptr,
                                      nullptr);
}

void PageFocus::focus_page() {
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  focus_document();
}

void PageFocus::load_finished() {
  auto window = window_.get();
  if (!window) return;
  GtkWidget* focus = gtk_window_get_focus(window.get());
  if (focus && focus != GTK_WIDGET(view_)) return;
  focus_page();
}

}  // namespace webshell
