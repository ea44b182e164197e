/*
 * Wraps the window's web view in a vertical box, with an overlay between two strips of extra
 * space, and floats a sliding notice over the page. The constructor builds the widget tree once;
 * after that the members hold only weak references, so calls made after the widgets are destroyed
 * do nothing or return null. Showing a notice replaces its text, opens the revealer and may start
 * a timer that closes it. Floating children marked through fit_inside get their size and position
 * from place_inside whenever the overlay lays itself out.
 */
#include "shell/browser/window/status_overlay.h"

#include <algorithm>

namespace webshell {
namespace {

constexpr const char* kStripCss =
    "#webshell-status-strip { background-color: rgba(32, 33, 36, 0.92); color: #ffffff;"
    " border-radius: 6px; padding: 8px 14px; margin: 12px; }";
// A notice reads as a few lines, not as one band across a wide window.
constexpr int kWidestChars = 90;

// Offsets count from the left edge, so START and END swap in a right-to-left widget; CENTER and
// FILL stay as they are.
GtkAlign effective(GtkAlign align, GtkWidget* child) {
  if (gtk_widget_get_direction(child) != GTK_TEXT_DIR_RTL) return align;
  if (align == GTK_ALIGN_START) return GTK_ALIGN_END;
  if (align == GTK_ALIGN_END) return GTK_ALIGN_START;
  return align;
}

// Where a child of `size` goes along a side of `room` pixels.
int offset(GtkAlign align, int room, int size) {
  // With room 800 and size 300, END gives 500, CENTER 250, and START or FILL 0.
  switch (align) {
    case GTK_ALIGN_END:
      return room - size;
    case GTK_ALIGN_CENTER:
      return (room - size) / 2;
    default:
      return 0;
  }
}

// Set on a child, the key opts it in to place_inside; set on an overlay, it records that the
// handler is connected.
constexpr const char* kFitsKey = "webshell-fits-inside";

gboolean place_inside(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* place, gpointer) {
  if (!g_object_get_data(G_OBJECT(child), kFitsKey)) return FALSE;  // the overlay's own placing
  const int room = std::max(1, gtk_widget_get_allocated_width(GTK_WIDGET(overlay)));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
  int least = 0, natural = 0;
  gtk_widget_get_preferred_width(child, &least, &natural);
  const GtkAlign across = effective(gtk_widget_get_halign(child), child);
  // The natural width is cut to the room, but the minimum wins: with room 400 and natural 650 the
  // width is 400, or 500 if the minimum is 500.
  place->width = across == GTK_ALIGN_FILL ? room : std::max(least, std::min(natural, room));
  int least_height = 0, natural_height = 0;
  // The height depends on how the text wraps, so it is asked for only once the width is settled.
  gtk_widget_get_preferred_height_for_width(child, place->width, &least_height, &natural_height);
  const GtkAlign down = gtk_widget_get_valign(child);
  place->height = down == GTK_ALIGN_FILL ? height : std::max(least_height, std::min(natural_height, height));
  place->x = offset(across, room, place->width);
  place->y = offset(down, height, place->height);
  return TRUE;
}

}  // namespace

void fit_inside(GtkOverlay* overlay, GtkWidget* child) {
  g_object_set_data(G_OBJECT(child), kFitsKey, GINT_TO_POINTER(1));
  // One handler serves all marked children of an overlay; later calls only mark their child.
  if (g_object_get_data(G_OBJECT(overlay), kFitsKey)) return;
  g_object_set_data(G_OBJECT(overlay), kFitsKey, GINT_TO_POINTER(1));
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_inside), nullptr);
}

StatusOverlay::StatusOverlay(GtkWindow* window, GtkWidget* view) {
  GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* above = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* below = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* overlay = gtk_overlay_new();
  overlay_.set(overlay);
  above_.set(above);
  below_.set(below);
  // Removing the view drops the window's reference, which could be the last one; this one keeps
  // the view alive until the overlay holds it.
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(window), view);
  gtk_container_add(GTK_CONTAINER(overlay), view);
  g_object_unref(view);
  gtk_box_pack_start(GTK_BOX(layout), above, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(layout), overlay, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(layout), below, FALSE, FALSE, 0);

  GtkWidget* label = gtk_label_new(nullptr);
  label_.set(label);
  gtk_widget_set_name(label, kLabelName);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  // Caps the label's natural width, from which place_inside works out the strip's width.
  gtk_label_set_max_width_chars(GTK_LABEL(label), kWidestChars);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  // A box, not an event box: boxes draw the strip's padding and margin (clicks go through anyway).
  GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  strip_.set(strip);
  gtk_widget_set_name(strip, "webshell-status-strip");
  gtk_box_pack_start(GTK_BOX(strip), label, TRUE, TRUE, 0);
  // A notice is announced by screen readers when it shows, as a notification.
  atk_object_set_role(gtk_widget_get_accessible(strip), ATK_ROLE_NOTIFICATION);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kStripCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(strip), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  GtkWidget* revealer = gtk_revealer_new();
  revealer_.set(revealer);
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), FALSE);
  gtk_container_add(GTK_CONTAINER(revealer), strip);
  gtk_widget_set_halign(revealer, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(revealer, GTK_ALIGN_END);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), revealer);
  // Clicks go to the page below, even on the strip.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), revealer, TRUE);
  fit_inside(GTK_OVERLAY(overlay), revealer);

  gtk_container_add(GTK_CONTAINER(window), layout);
  // Shown one by one, so that the revealer stays hidden until the first notice.
  gtk_widget_show(layout);
  gtk_widget_show(overlay);
  gtk_widget_show(above);
  gtk_widget_show(below);
}

StatusOverlay::~StatusOverlay() {
  // The timer holds a bare pointer to this object and must not outlive it.
  if (hide_source_) g_source_remove(hide_source_);
}

GtkOverlay* StatusOverlay::overlay() const {
  auto overlay = overlay_.get();
  return overlay ? GTK_OVERLAY(overlay.get()) : nullptr;  // the window keeps it
}

GtkBox* StatusOverlay::above() const {
  auto box = above_.get();
  return box ? GTK_BOX(box.get()) : nullptr;
}

GtkBox* StatusOverlay::below() const {
  auto box = below_.get();
  return box ? GTK_BOX(box.get()) : nullptr;
}

void StatusOverlay::show(const std::string& text, unsigned linger_seconds) {
  auto revealer = revealer_.get();
  auto strip = strip_.get();
  auto label = label_.get();
  if (!revealer || !strip || !label) return;
  // A timer left from an earlier notice would close this one too early, or close one meant to
  // stay.
  if (hide_source_) {
    g_source_remove(hide_source_);
    hide_source_ = 0;
  }
  // Hidden and shown again, so that a screen reader announces each notice, a new one in a
  // strip already showing too.
  gtk_widget_hide(strip.get());
  gtk_label_set_text(GTK_LABEL(label.get()), text.c_str());
  atk_object_set_name(gtk_widget_get_accessible(strip.get()), text.c_str());
  // Also undoes the hide of the strip above.
  gtk_widget_show_all(revealer.get());
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer.get()), TRUE);
  if (linger_seconds == 0) return;
  hide_source_ = g_timeout_add_seconds(
      linger_seconds,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<StatusOverlay*>(data);
        // Returning G_SOURCE_REMOVE ends the source, so its id is cleared first and is not removed
        // a second time later.
        self->hide_source_ = 0;
        self->hide();
        return G_SOURCE_REMOVE;
      },
      this);
}

// Leaves a pending timer running: it finds the strip already closed, and the next show() cancels
// it.
void StatusOverlay::hide() {
  if (auto revealer = revealer_.get()) gtk_revealer_set_reveal_child(GTK_REVEALER(revealer.get()), FALSE);
}

}  // namespace webshell
