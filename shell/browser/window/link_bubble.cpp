#include "shell/browser/window/link_bubble.h"

namespace webshell {
namespace {

constexpr const char* kBubbleCss =
    "#webshell-link-bubble { background-color: rgba(32, 33, 36, 0.92); color: #ffffff;"
    " border-radius: 4px; padding: 3px 8px; margin: 4px; font-size: 0.9em; }";
// Long addresses are cut in the middle, where they matter least.
constexpr int kWidestChars = 80;

}  // namespace

LinkBubble::LinkBubble(WebKitWebView* view, GtkOverlay* overlay) : view_(view), label_(gtk_label_new(nullptr)) {
  gtk_widget_set_name(label_, kLabelName);
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(label_), kWidestChars);
  gtk_label_set_single_line_mode(GTK_LABEL(label_), TRUE);
  // An address reads from left to right whatever the window's language.
  gtk_widget_set_direction(label_, GTK_TEXT_DIR_LTR);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kBubbleCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(label_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_set_halign(label_, GTK_ALIGN_START);
  gtk_widget_set_valign(label_, GTK_ALIGN_END);
  gtk_widget_set_no_show_all(label_, TRUE);
  gtk_overlay_add_overlay(overlay, label_);
  // The pointer stays over the page: the bubble takes no clicks and no hover of its own.
  gtk_overlay_set_overlay_pass_through(overlay, label_, TRUE);
  g_object_add_weak_pointer(G_OBJECT(label_), reinterpret_cast<gpointer*>(&label_));
  g_signal_connect(view_, "mouse-target-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
                     static_cast<LinkBubble*>(data)->hovered(hit);
                   }),
                   this);
}

LinkBubble::~LinkBubble() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (label_) g_object_remove_weak_pointer(G_OBJECT(label_), reinterpret_cast<gpointer*>(&label_));
}

void LinkBubble::hovered(WebKitHitTestResult* hit) {
  if (!label_) return;
  const char* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  if (!uri || !*uri) {
    gtk_widget_hide(label_);
    return;
  }
  gtk_label_set_text(GTK_LABEL(label_), uri);
  gtk_widget_show(label_);
}

}  // namespace webshell
