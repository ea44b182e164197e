#include "shell/browser/window/status_overlay.h"

namespace webshell {
namespace {

constexpr const char* kStripCss =
    "#webshell-status-strip { background-color: rgba(32, 33, 36, 0.92); color: #ffffff;"
    " border-radius: 6px; padding: 8px 14px; margin: 12px; }";

}  // namespace

StatusOverlay::StatusOverlay(GtkWindow* window, GtkWidget* view)
    : revealer_(gtk_revealer_new()), label_(gtk_label_new(nullptr)) {
  GtkWidget* overlay = overlay_ = gtk_overlay_new();
  g_object_add_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(window), view);
  gtk_container_add(GTK_CONTAINER(overlay), view);
  g_object_unref(view);

  gtk_widget_set_name(label_, kLabelName);
  gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
  gtk_label_set_justify(GTK_LABEL(label_), GTK_JUSTIFY_CENTER);
  GtkWidget* strip = gtk_event_box_new();
  gtk_widget_set_name(strip, "webshell-status-strip");
  gtk_container_add(GTK_CONTAINER(strip), label_);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kStripCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(strip), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
  gtk_container_add(GTK_CONTAINER(revealer_), strip);
  gtk_widget_set_halign(revealer_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(revealer_, GTK_ALIGN_END);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), revealer_);
  // Clicks go to the page below, even on the strip.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), revealer_, TRUE);

  g_object_add_weak_pointer(G_OBJECT(revealer_), reinterpret_cast<gpointer*>(&revealer_));
  g_object_add_weak_pointer(G_OBJECT(label_), reinterpret_cast<gpointer*>(&label_));
  gtk_container_add(GTK_CONTAINER(window), overlay);
}

StatusOverlay::~StatusOverlay() {
  if (hide_source_) g_source_remove(hide_source_);
  if (overlay_) g_object_remove_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
  if (revealer_) g_object_remove_weak_pointer(G_OBJECT(revealer_), reinterpret_cast<gpointer*>(&revealer_));
  if (label_) g_object_remove_weak_pointer(G_OBJECT(label_), reinterpret_cast<gpointer*>(&label_));
}

void StatusOverlay::show(const std::string& text, unsigned linger_seconds) {
  if (!revealer_ || !label_) return;
  if (hide_source_) {
    g_source_remove(hide_source_);
    hide_source_ = 0;
  }
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  gtk_widget_show_all(revealer_);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
  if (linger_seconds == 0) return;
  hide_source_ = g_timeout_add_seconds(
      linger_seconds,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<StatusOverlay*>(data);
        self->hide_source_ = 0;
        self->hide();
        return G_SOURCE_REMOVE;
      },
      this);
}

void StatusOverlay::hide() {
  if (revealer_) gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
}

}  // namespace webshell
