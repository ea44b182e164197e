#include "shell/browser/window/link_bubble.h"

#include "shell/browser/window/status_overlay.h"

namespace webshell {
namespace {

constexpr const char* kBubbleCss =
    "#webshell-link-bubble { background-color: rgba(32, 33, 36, 0.92); color: #ffffff;"
    " border-radius: 4px; padding: 3px 8px; margin: 4px; font-size: 0.9em; }";
// Long addresses are cut in the middle, where they matter least.
constexpr int kWidestChars = 80;

}  // namespace

LinkBubble::LinkBubble(WebKitWebView* view, GtkOverlay* overlay) {
  GtkWidget* label = gtk_label_new(nullptr);
  label_.set(label);
  gtk_widget_set_name(label, kLabelName);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), kWidestChars);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  // An address reads from left to right whatever the window's language.
  gtk_widget_set_direction(label, GTK_TEXT_DIR_LTR);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kBubbleCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_widget_set_valign(label, GTK_ALIGN_END);
  gtk_widget_set_no_show_all(label, TRUE);
  gtk_overlay_add_overlay(overlay, label);
  // The pointer stays over the page: the bubble takes no clicks and no hover of its own.
  gtk_overlay_set_overlay_pass_through(overlay, label, TRUE);
  fit_inside(overlay, label);
  hover_ = SignalConnection(view, "mouse-target-changed",
                            G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
                              static_cast<LinkBubble*>(data)->hovered(hit);
                            }),
                            this);
}

void LinkBubble::hovered(WebKitHitTestResult* hit) {
  auto label = label_.get();
  if (!label) return;
  const char* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  if (!uri || !*uri) {
    gtk_widget_hide(label.get());
    return;
  }
  gtk_label_set_text(GTK_LABEL(label.get()), uri);
  gtk_widget_show(label.get());
}

}  // namespace webshell
