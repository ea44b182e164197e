/*
 * Shows a search bar over the page and drives WebKit's find controller from it. Typing leads to
 * search(), which asks for the matches and for their count; the buttons and Enter go through
 * step(), which falls back to search() when the controller's text is not the entry's. The count
 * comes back later by signal, and show_count() writes it out. open() and close() keep three things
 * together: the bar's visibility, the running search and a user style sheet that recolours the
 * current match.
 */
#include "shell/browser/window/find_bar.h"

#include <gdk/gdkkeysyms.h>

#include <string>

namespace webshell {
namespace {

// Counting and searching must use the same options, or the count would not fit the matches stepped
// through.
constexpr guint kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// More matches than anyone steps through; the count stops there.
constexpr guint kMaxMatches = 1000;

constexpr const char* kBarCss =
    "#webshell-find-bar { background-color: @theme_bg_color; border-radius: 0 0 8px 8px;"
    " padding: 6px 8px; margin: 0 16px; box-shadow: 0 2px 6px rgba(0, 0, 0, 0.25); }";

// The current match is the page's selection, which the engine draws in the pale colour of an
// unfocused selection while the focus is in the bar: fainter than the other matches.
constexpr const char* kFallbackSelection = "#3584e4";

GtkWidget* icon_button(const char* icon, const std::string& label) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, label.c_str());
  // Without it a screen reader reads the icon's own English name ("Up", "Close").
  atk_object_set_name(gtk_widget_get_accessible(button), label.c_str());
  gtk_widget_set_can_focus(button, TRUE);
  return button;
}

// Goes by the focus widget the toplevel remembers, so it can be true while another window has the
// keyboard. Before the area is inside a window, its toplevel is some other widget, hence the type
// check.
bool holds_focus(GtkWidget* area) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(area);
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  return focus && (focus == area || gtk_widget_is_ancestor(focus, area));
}

std::string selection_css(GtkWidget* widget) {
  GdkRGBA colour;
  std::string background = kFallbackSelection;
  // A theme need not define this colour name; the fallback then stands. The converted text is
  // already CSS: opaque red gives rgb(255,0,0).
  if (gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "theme_selected_bg_color", &colour)) {
    g_autofree gchar* text = gdk_rgba_to_string(&colour);
    background = text;
  }
  // In a user style sheet, !important wins over the page's own rules, even those marked
  // !important.
  return "::selection:window-inactive { background-color: " + background + " !important; color: #ffffff !important; }";
}

}  // namespace

FindBar::FindBar(WebKitWebView* view, GtkOverlay* overlay, const UiTexts& texts)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)), texts_(texts) {
  GtkWidget* revealer = gtk_revealer_new();
  GtkWidget* entry = gtk_search_entry_new();
  GtkWidget* count = gtk_label_new(nullptr);
  revealer_.set(revealer);
  entry_.set(entry);
  count_.set(count);
  GtkWidget* box = box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_name(box, "webshell-find-bar");
  // The bar reads in the window's first language: from the right for a right-to-left one.
  gtk_widget_set_direction(box, texts_.language(0).right_to_left ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kBarCss, -1, nullptr);
  // A provider added to one widget's context styles that widget alone, not its children; the
  // selector matches by the name set above.
  gtk_style_context_add_provider(gtk_widget_get_style_context(box), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  gtk_widget_set_name(entry, kEntryName);
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 18);
  const std::string find_label = texts_.joined(N_("Find in page"), " · ");
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), find_label.c_str());
  atk_object_set_name(gtk_widget_get_accessible(entry), find_label.c_str());
  gtk_widget_set_name(count, kCountName);
  // Read out as it changes, as a status line is.
  atk_object_set_role(gtk_widget_get_accessible(count), ATK_ROLE_STATUSBAR);
  GtkWidget* previous = icon_button("go-up-symbolic", texts_.joined(N_("Previous match"), " · "));
  GtkWidget* next = icon_button("go-down-symbolic", texts_.joined(N_("Next match"), " · "));
  GtkWidget* close = icon_button("window-close-symbolic", texts_.joined(N_("Close"), " · "));
  gtk_box_pack_start(GTK_BOX(box), entry, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), count, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), next, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);

  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  gtk_container_add(GTK_CONTAINER(revealer), box);
  gtk_widget_set_halign(revealer, GTK_ALIGN_END);
  gtk_widget_set_valign(revealer, GTK_ALIGN_START);
  gtk_overlay_add_overlay(overlay, revealer);
  // A gtk_widget_show_all() on the window must not open the bar, since shown() goes by this
  // widget's visible flag. Such a call then skips the contents too, so they are shown separately
  // here.
  gtk_widget_set_no_show_all(revealer, TRUE);
  gtk_widget_show_all(box);

  // GtkSearchEntry holds this signal back for a moment after a key, so fast typing starts one
  // search, not one per letter.
  connections_.add(entry, "search-changed", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
                     static_cast<FindBar*>(data)->search();
                   }),
                   this);
  connections_.add(entry, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     auto* self = static_cast<FindBar*>(data);
                     // Caps Lock and Num Lock are in the state too; masked out, they cannot keep
                     // Enter from working.
                     const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
                     switch (event->keyval) {
                       case GDK_KEY_Return:
                       case GDK_KEY_KP_Enter:
                       case GDK_KEY_ISO_Enter:
                         // Enter with Ctrl or Alt is left to other handlers. Plain Enter steps
                         // forward, Shift+Enter back.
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
  // Esc from the buttons too: their key presses go up to the bar.
  connections_.add(box, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
                     if (event->keyval != GDK_KEY_Escape || mods != 0) return gboolean(FALSE);
                     static_cast<FindBar*>(data)->close();
                     return gboolean(TRUE);
                   }),
                   this);
  connections_.add(previous, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     static_cast<FindBar*>(data)->step(false);
                   }),
                   this);
  connections_.add(next, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     static_cast<FindBar*>(data)->step(true);
                   }),
                   this);
  connections_.add(close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     static_cast<FindBar*>(data)->close();
                   }),
                   this);
  connections_.add(finder_, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint matches, gpointer data) {
                     static_cast<FindBar*>(data)->show_count(matches);
                   }),
                   this);
  // Gives the same text as a count of zero, whichever of the two signals comes first.
  connections_.add(finder_, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer data) {
                     static_cast<FindBar*>(data)->show_count(0);
                   }),
                   this);
}

FindBar::~FindBar() {
  // The sheet is held by the view's content manager and would go on colouring pages without the
  // bar. view_ must still be valid here.
  mark_current_match(false);
}

// close() hides the revealer itself, so this turns false at once.
bool FindBar::shown() const {
  auto revealer = revealer_.get();
  return revealer && gtk_widget_get_visible(revealer.get());
}

bool FindBar::has_focus() const {
  auto revealer = revealer_.get();
  return revealer && holds_focus(revealer.get());
}

void FindBar::focus() {
  if (auto entry = entry_.get(); entry && shown()) gtk_widget_grab_focus(entry.get());
}

void FindBar::open() {
  auto revealer = revealer_.get();
  auto entry = entry_.get();
  if (!revealer || !entry) return;
  gtk_widget_show(revealer.get());
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer.get()), TRUE);
  gtk_widget_grab_focus(entry.get());  // selects the text, so the next search can be typed over it
  mark_current_match(true);
  // The entry keeps its text while the bar is closed, but close() ended the search, so it starts
  // again here. With an empty entry this only clears up.
  search();
}

void FindBar::close() {
  auto revealer = revealer_.get();
  if (!revealer) return;
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer.get()), FALSE);
  gtk_widget_hide(revealer.get());
  webkit_find_controller_search_finish(finder_);
  mark_current_match(false);
  // Keys go to the page again instead of to a hidden entry.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::mark_current_match(bool on) {
  // open() may come while the bar is open already: a second sheet would overwrite style_sheet_,
  // and the first could no longer be removed.
  if (on == marking_) return;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  if (!manager) return;
  // Set only once there is a manager, so a call that found none changes nothing and the next one
  // tries again.
  marking_ = on;
  if (on) {
    const std::string css = selection_css(box_);
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER,
                                    nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(manager, sheet);
    // Keeps the reference from webkit_user_style_sheet_new(): the same pointer takes out exactly
    // this sheet later and leaves the manager's others in place.
    style_sheet_ = sheet;
  } else if (style_sheet_) {
    webkit_user_content_manager_remove_style_sheet(manager, style_sheet_);
    webkit_user_style_sheet_unref(style_sheet_);
    style_sheet_ = nullptr;
  }
}

void FindBar::search() {
  auto entry = entry_.get();
  const char* text = entry ? gtk_entry_get_text(GTK_ENTRY(entry.get())) : "";
  // An emptied entry takes the highlights off the page and leaves the count blank, not at "No
  // matches".
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    if (auto count = count_.get()) gtk_label_set_text(GTK_LABEL(count.get()), "");
    return;
  }
  // Two requests, because the controller reports a total only for the first, and only the second
  // highlights and selects. Both return at once; the answers reach the handlers connected in the
  // constructor.
  webkit_find_controller_count_matches(finder_, text, kFindOptions, kMaxMatches);
  webkit_find_controller_search(finder_, text, kFindOptions, kMaxMatches);
}

// Enter can come before the delayed search-changed: when "cat" has just become "cats", the
// controller still holds "cat", so this searches for "cats" instead of stepping through the old
// matches.
void FindBar::step(bool forward) {
  auto entry = entry_.get();
  const char* text = entry ? gtk_entry_get_text(GTK_ENTRY(entry.get())) : "";
  if (!text || !*text) return;
  // After a search the controller steps through its matches; a changed text searches anew.
  if (g_strcmp0(webkit_find_controller_get_search_text(finder_), text) != 0) return search();
  if (forward)
    webkit_find_controller_search_next(finder_);
  else
    webkit_find_controller_search_previous(finder_);
}

void FindBar::show_count(guint matches) {
  auto count = count_.get();
  if (!count) return;
  std::string shown;
  // One phrase per language, with the separator before all but the first: two languages give two
  // phrases and one dot between them.
  for (std::size_t i = 0; i < texts_.count(); ++i) {
    if (i) shown += " · ";
    shown += matches == 0 ? texts_.text(i, N_("No matches"))
                          : texts_.digits(i, texts_.format(i, N_("Matches: %s"), {std::to_string(matches)}));
  }
  gtk_label_set_text(GTK_LABEL(count.get()), shown.c_str());
}

}  // namespace webshell
