#include "shell/browser/page_focus.h"

namespace webshell {
namespace {

constexpr const char* kFocusWorld = "webshell-focus";
// The engine tells a screen reader that the document has the focus only while an element of
// it does: the root element takes it, without scrolling, and is not left focusable by Tab
// or click afterwards. A page's own focus (autofocus, a field) is kept.
constexpr const char* kFocusDocumentScript = R"JS((() => {
  const doc = document, root = doc.documentElement, active = doc.activeElement;
  if (!root || (active && active !== doc.body && active !== root)) return;
  const had = root.hasAttribute('tabindex');
  if (!had) root.tabIndex = -1;
  root.focus({preventScroll: true});
  if (!had) root.removeAttribute('tabindex');
})())JS";

}  // namespace

PageFocus::PageFocus(WebKitWebView* view, GtkWindow* window) : view_(view), window_(window) {
  connections_.add(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<PageFocus*>(data)->load_finished();
                   }),
                   this);
}

void PageFocus::focus_page() {
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  webkit_web_view_evaluate_javascript(view_, kFocusDocumentScript, -1, kFocusWorld, nullptr, nullptr, nullptr,
                                      nullptr);
}

void PageFocus::load_finished() {
  auto window = window_.get();
  if (!window) return;
  GtkWidget* focus = gtk_window_get_focus(window.get());
  if (focus && focus != GTK_WIDGET(view_)) return;
  focus_page();
}

}  // namespace webshell
