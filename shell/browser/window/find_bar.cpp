#include "shell/browser/window/find_bar.h"

#include <gdk/gdkkeysyms.h>

#include <string>

namespace webshell {
namespace {

constexpr guint kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// More matches than anyone steps through; the count stops there.
constexpr guint kMaxMatches = 1000;

constexpr const char* kBarCss =
    "#webshell-find-bar { background-color: @theme_bg_color; border-radius: 0 0 8px 8px;"
    " padding: 6px 8px; margin: 0 16px; box-shadow: 0 2px 6px rgba(0, 0, 0, 0.25); }";

GtkWidget* icon_button(const char* icon, const std::string& tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip.c_str());
  gtk_widget_set_can_focus(button, TRUE);
  return button;
}

template <class Widget>
void track(Widget*& pointer) {
  g_object_add_weak_pointer(G_OBJECT(pointer), reinterpret_cast<gpointer*>(&pointer));
}

template <class Widget>
void untrack(Widget*& pointer) {
  if (pointer) g_object_remove_weak_pointer(G_OBJECT(pointer), reinterpret_cast<gpointer*>(&pointer));
}

}  // namespace

FindBar::FindBar(WebKitWebView* view, GtkOverlay* overlay, const UiTexts& texts)
    : view_(view),
      finder_(webkit_web_view_get_find_controller(view)),
      texts_(texts),
      revealer_(gtk_revealer_new()),
      entry_(gtk_search_entry_new()),
      count_(gtk_label_new(nullptr)) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_name(box, "webshell-find-bar");
  // The bar reads in the window's first language: from the right for a right-to-left one.
  gtk_widget_set_direction(box, texts_.language(0).right_to_left ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kBarCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(box), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  gtk_widget_set_name(entry_, kEntryName);
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 18);
  const std::string find_label = texts_.joined(N_("Find in page"), " · ");
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), find_label.c_str());
  atk_object_set_name(gtk_widget_get_accessible(entry_), find_label.c_str());
  gtk_widget_set_name(count_, kCountName);
  GtkWidget* previous = icon_button("go-up-symbolic", texts_.joined(N_("Previous match"), " · "));
  GtkWidget* next = icon_button("go-down-symbolic", texts_.joined(N_("Next match"), " · "));
  GtkWidget* close = icon_button("window-close-symbolic", texts_.joined(N_("Close"), " · "));
  gtk_box_pack_start(GTK_BOX(box), entry_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), count_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), next, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);

  gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  gtk_container_add(GTK_CONTAINER(revealer_), box);
  gtk_widget_set_halign(revealer_, GTK_ALIGN_END);
  gtk_widget_set_valign(revealer_, GTK_ALIGN_START);
  gtk_overlay_add_overlay(overlay, revealer_);
  gtk_widget_set_no_show_all(revealer_, TRUE);
  gtk_widget_show_all(box);
  track(revealer_);
  track(entry_);
  track(count_);

  g_signal_connect_swapped(entry_, "search-changed", G_CALLBACK(+[](FindBar* self) { self->search(); }), this);
  g_signal_connect(entry_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     auto* self = static_cast<FindBar*>(data);
                     const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
                     switch (event->keyval) {
                       case GDK_KEY_Return:
                       case GDK_KEY_KP_Enter:
                       case GDK_KEY_ISO_Enter:
                         if (mods != 0 && mods != GDK_SHIFT_MASK) return gboolean(FALSE);
                         self->step(mods == 0);
                         return gboolean(TRUE);
                       case GDK_KEY_Escape:
                         self->close();
                         return gboolean(TRUE);
                       default:
                         return gboolean(FALSE);
                     }
                   }),
                   this);
  g_signal_connect_swapped(previous, "clicked", G_CALLBACK(+[](FindBar* self) { self->step(false); }), this);
  g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](FindBar* self) { self->step(true); }), this);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](FindBar* self) { self->close(); }), this);
  g_signal_connect(finder_, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint matches, gpointer data) {
                     static_cast<FindBar*>(data)->show_count(matches);
                   }),
                   this);
  g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer data) {
                     static_cast<FindBar*>(data)->show_count(0);
                   }),
                   this);
}

FindBar::~FindBar() {
  g_signal_handlers_disconnect_by_data(finder_, this);
  if (entry_) g_signal_handlers_disconnect_by_data(entry_, this);
  untrack(revealer_);
  untrack(entry_);
  untrack(count_);
}

void FindBar::open() {
  if (!revealer_ || !entry_) return;
  gtk_widget_show(revealer_);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
  gtk_widget_grab_focus(entry_);  // selects the text, so the next search can be typed over it
  search();
}

void FindBar::close() {
  if (!revealer_) return;
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
  gtk_widget_hide(revealer_);
  webkit_find_controller_search_finish(finder_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search() {
  const char* text = entry_ ? gtk_entry_get_text(GTK_ENTRY(entry_)) : "";
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    if (count_) gtk_label_set_text(GTK_LABEL(count_), "");
    return;
  }
  webkit_find_controller_count_matches(finder_, text, kFindOptions, kMaxMatches);
  webkit_find_controller_search(finder_, text, kFindOptions, kMaxMatches);
}

void FindBar::step(bool forward) {
  const char* text = entry_ ? gtk_entry_get_text(GTK_ENTRY(entry_)) : "";
  if (!text || !*text) return;
  // After a search the controller steps through its matches; a changed text searches anew.
  if (g_strcmp0(webkit_find_controller_get_search_text(finder_), text) != 0) return search();
  if (forward)
    webkit_find_controller_search_next(finder_);
  else
    webkit_find_controller_search_previous(finder_);
}

void FindBar::show_count(guint matches) {
  if (!count_) return;
  std::string shown;
  for (std::size_t i = 0; i < texts_.count(); ++i) {
    if (i) shown += " · ";
    shown += matches == 0 ? texts_.text(i, N_("No matches"))
                          : texts_.digits(i, texts_.format(i, N_("Matches: %s"), {std::to_string(matches)}));
  }
  gtk_label_set_text(GTK_LABEL(count_), shown.c_str());
}

}  // namespace webshell
