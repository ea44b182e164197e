/*
 * Turns the reports of a download into changes of its row, found by id in a map whose widgets are
 * held weakly because GTK owns them. add() makes the row and gives out the id, progress() updates
 * it, and finish() swaps Cancel for the buttons of a saved file; row() answers null once the
 * widgets are gone, so late reports do nothing. Clear and Close both go through drop_finished(),
 * which leaves running rows in place. "Show in folder" runs outside the class, as a chain of
 * callbacks that hand one FolderRequest along until the file manager or the folder's default
 * handler has been asked.
 */
#include "shell/browser/downloads/downloads_area.h"

#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>

#include <memory>

#include "shell/browser/navigation/external_links.h"
#include "shell/browser/navigation/user_activation.h"

namespace webshell {
namespace {

// The area is part of the window, not a floating card: a line divides it from the page.
constexpr const char* kAreaCss =
    "#webshell-downloads { background-color: @theme_bg_color; border-top: 1px solid @borders;"
    " padding: 6px 12px; }"
    " #webshell-downloads .download-name { font-weight: bold; }";
// The area never asks for more than a narrow window has: names and texts give way instead.
constexpr int kNarrowestChars = 20;
// The labels ask for at least 20 characters and at most 60 as their natural width; beyond the room
// they get, the text is shortened with an ellipsis.
constexpr int kWidestChars = 60;
// Above this the rows scroll: the page keeps most of the window however many downloads ran.
constexpr int kTallestRowsPx = 180;

// Serves as its own callback: gtk_container_forall also visits a container's internal children, so
// the whole tree below `widget` is reached. The direction travels inside the pointer itself, so
// there is nothing to free.
void set_direction(GtkWidget* widget, gpointer direction) {
  gtk_widget_set_direction(widget, GtkTextDirection(GPOINTER_TO_INT(direction)));
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), set_direction, direction);
}

// A "Show in folder" on its way: the bus and the file manager answer later, while the window
// goes on. The button may be gone by then; its display serves while it is there.
struct FolderRequest {
  // Weak, so a pending request neither keeps a destroyed button alive nor points at freed memory.
  GWeakRef near{};
  std::string path;
  std::string uri;
  FolderRequest(GtkWidget* widget, std::string file, std::string address) : path(std::move(file)), uri(std::move(address)) {
    g_weak_ref_init(&near, widget);
  }
  ~FolderRequest() { g_weak_ref_clear(&near); }
  // GLib records the address of a GWeakRef with the object it watches, so the struct must stay
  // where it was made and is passed on by pointer.
  FolderRequest(const FolderRequest&) = delete;
  FolderRequest& operator=(const FolderRequest&) = delete;
};

// Without a file manager that answers, the folder opens in the default handler for folders.
void open_folder(FolderRequest& request) {
  g_autofree gchar* folder = g_path_get_dirname(request.path.c_str());
  g_autofree gchar* folder_uri = g_filename_to_uri(folder, nullptr, nullptr);
  if (!folder_uri) return;
  // g_weak_ref_get gives a strong reference, or null when the button is gone; it keeps the button
  // alive through the launch and is given back below.
  auto* near = static_cast<GtkWidget*>(g_weak_ref_get(&request.near));
  launch_default_handler(folder_uri, LaunchKind::folder, near);
  if (near) g_object_unref(near);
}

// Last link of the chain: takes the request back from the raw pointer, so it is freed on either
// way out.
void file_manager_answered(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // Any reply counts as success. A null one comes with `error` set, which is why its message can
  // be read next.
  if (reply) return;
  g_info("no file manager showed the download (%s); opening its folder", error->message);
  open_folder(*request);
}

// Owns the request on arrival and lets go of it only when the D-Bus call takes it over; without a
// session bus the folder opens at once.
void bus_reached(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
  g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, nullptr);
  if (!bus) {
    open_folder(*request);
    return;
  }
  // The null ends the list for "^as", which copies the strings into the variant, so this array
  // need not outlive the call.
  const gchar* uris[] = {request->uri.c_str(), nullptr};
  // A file manager that is not running is not started for this, and one that is silent for 2000 ms
  // counts as failed; both end in file_manager_answered, which opens the folder instead.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, file_manager_answered, request.release());
}

// The desktop's file manager, with the file selected (org.freedesktop.FileManager1 on the
// session bus), asked without waiting: the window never stops for a slow or missing one.
void show_in_folder(const std::string& path, GtkWidget* near) {
  spend_user_action(near);
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // No URI can be made from a path that is not absolute; the request ends here without a bus call.
  if (!uri) return;
  // From here the request belongs to bus_reached, which GLib calls once, whether or not the bus
  // was reached.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_reached, new FolderRequest(near, path, uri));
}

// Empty when the file cannot be queried, which opens_as_document refuses, so such a file gets no
// Open button. Symbolic links are not followed: a link is judged as a link, not by the type of its
// target.
std::string content_type_of(const std::string& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GFileInfo) info =
      g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  const char* type = info ? g_file_info_get_content_type(info) : nullptr;
  return type ? type : "";
}

}  // namespace

// Builds the widgets from the inside out and packs the revealer into `place` last. The first
// language alone sets the direction of the area, while its labels join the texts of all languages.
DownloadsArea::DownloadsArea(GtkBox* place, GtkWindow* window, GtkWidget* page, const UiTexts& texts)
    : texts_(texts),
      direction_(texts.count() > 0 && texts.language(0).right_to_left ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR),
      window_(window),
      page_(page) {
  GtkWidget* revealer = gtk_revealer_new();
  GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  revealer_.set(revealer);
  frame_.set(frame);
  rows_.set(rows);
  // The style sheet selects by this name, so kAreaName and the "#webshell-downloads" in kAreaCss
  // must stay the same.
  gtk_widget_set_name(frame, kAreaName);
  // Runs for the first area only: the provider is added to the whole screen, and adding it again
  // for each window would pile up copies.
  static const bool styled = [&] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kAreaCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(frame), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider.
    g_object_unref(css);
    return true;
  }();
  (void)styled;
  // A screen reader finds the area as a region of the window, by its name.
  const std::string title_text = texts_.joined(N_("Downloads"), " · ");
  AtkObject* region = gtk_widget_get_accessible(frame);
  atk_object_set_role(region, ATK_ROLE_LANDMARK);
  atk_object_set_name(region, title_text.c_str());

  GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* title = gtk_label_new(title_text.c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  GtkWidget* clear = button(N_("Clear"), kClearName);
  clear_.set(clear);
  // Keeps the show_all on the frame below from showing Clear while there is nothing to clear;
  // update_clear() alone decides.
  gtk_widget_set_no_show_all(clear, TRUE);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  close_.set(close);
  gtk_widget_set_name(close, kCloseName);
  const std::string close_label = texts_.joined(N_("Close"), " · ");
  gtk_widget_set_tooltip_text(close, close_label.c_str());
  // The button has only an icon, so a screen reader needs this name.
  atk_object_set_name(gtk_widget_get_accessible(close), close_label.c_str());
  gtk_box_pack_start(GTK_BOX(header), title, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(header), close, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(header), clear, FALSE, FALSE, 0);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // No sideways scrolling: the rows must fit the width, which makes the labels shorten.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // The height follows the rows up to the limit. With rows of 50 px and 8 px between them, two
  // take 108 px; five would need 282 px, so they get 180 px and scroll.
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), kTallestRowsPx);
  gtk_container_add(GTK_CONTAINER(scroller), rows);
  gtk_box_pack_start(GTK_BOX(frame), header, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(frame), scroller, FALSE, FALSE, 0);

  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  gtk_container_add(GTK_CONTAINER(revealer), frame);
  // A show_all on the window must not bring up an empty area. The frame inside is shown now, so
  // reveal() has only the revealer to show.
  gtk_widget_set_no_show_all(revealer, TRUE);
  gtk_widget_show_all(frame);
  direct(frame);
  gtk_box_pack_start(place, revealer, FALSE, FALSE, 0);
  connections_.add(clear, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<DownloadsArea*>(self)->clear(); }),
                   this);
  connections_.add(close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<DownloadsArea*>(self)->close(); }),
                   this);
  connections_.add(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     return gboolean(static_cast<DownloadsArea*>(data)->key(event));
                   }),
                   this);
}

void DownloadsArea::direct(GtkWidget* widget) const { set_direction(widget, GINT_TO_POINTER(direction_)); }

// Reads the window's focus widget, so it also holds while another window is the active one.
bool DownloadsArea::holds_focus() const {
  auto window = window_.get();
  auto frame = frame_.get();
  GtkWidget* focus = window ? gtk_window_get_focus(window.get()) : nullptr;
  return focus && frame && gtk_widget_is_ancestor(focus, frame.get());
}

void DownloadsArea::focus_page() {
  if (auto page = page_.get()) gtk_widget_grab_focus(page.get());
}

// F6, as in browsers: between the page and the area's controls; Esc in the area closes it.
// Tab stays the page's own inside the page; among the controls GTK moves the focus.
bool DownloadsArea::key(const GdkEventKey* event) {
  // Only these modifiers count; with Caps Lock or Num Lock on, F6 and Esc still work.
  const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
  auto window = window_.get();
  auto revealer = revealer_.get();
  auto frame = frame_.get();
  if (mods != 0 || !window || !revealer || !frame || !gtk_widget_get_visible(revealer.get())) return false;
  if (event->keyval == GDK_KEY_Escape) {
    // Esc pressed elsewhere in the window is left to the page.
    if (!holds_focus()) return false;
    close();
    return true;
  }
  if (event->keyval != GDK_KEY_F6) return false;
  // The way back: to the widget that had the focus before F6, or to the page if that widget is
  // gone.
  if (holds_focus()) {
    if (auto before = before_.get())
      gtk_widget_grab_focus(before.get());
    else
      focus_page();
    return true;
  }
  // Noted before the next call moves the focus, or the way back would lead into the area itself.
  before_.set(gtk_window_get_focus(window.get()));
  gtk_widget_child_focus(frame.get(), GTK_DIR_TAB_FORWARD);
  return true;
}

// Null for an unknown id and for a row whose box is destroyed, even though its entry may stay in
// the map until drop_finished(). Callers need no other check that the row is there.
DownloadsArea::Row* DownloadsArea::row(RowId id) {
  auto it = entries_.find(id);
  return it == entries_.end() || !it->second.box.get() ? nullptr : &it->second;
}

GtkWidget* DownloadsArea::button(const char* msgid, const char* name) {
  GtkWidget* widget = gtk_button_new_with_label(texts_.joined(msgid, " · ").c_str());
  gtk_widget_set_name(widget, name);
  // Relies on gtk_button_new_with_label making a label the button's direct child.
  gtk_label_set_ellipsize(GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget))), PANGO_ELLIPSIZE_END);
  return widget;
}

void DownloadsArea::reveal() {
  auto revealer = revealer_.get();
  if (!revealer) return;
  // close() hides the revealer as well as folding it, so it must be made visible again before it
  // can unfold.
  gtk_widget_show(revealer.get());
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer.get()), TRUE);
}

void DownloadsArea::update_clear() {
  auto clear = clear_.get();
  if (!clear) return;
  bool any = false;
  // Rows whose widgets are gone do not count, so Clear shows only when it has a visible row to
  // drop.
  for (const auto& [id, entry] : entries_) any = any || (entry.finished && entry.box.get());
  gtk_widget_set_visible(clear.get(), any);
}

DownloadsArea::RowId DownloadsArea::add(const std::string& name, std::function<void()> cancel) {
  auto rows = rows_.get();
  // 0 is never a row, as ids start at 1: a caller may go on reporting to it and row() finds
  // nothing.
  if (!rows || !revealer_.get()) return 0;
  const RowId id = next_++;
  Row& entry = entries_[id];
  entry.cancel = std::move(cancel);
  GtkWidget* box = gtk_grid_new();
  entry.box.set(box);
  // The name alone: its own characters decide its direction.
  GtkWidget* title = gtk_label_new(name.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(title), "download-name");
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_label_set_width_chars(GTK_LABEL(title), kNarrowestChars);
  gtk_label_set_max_width_chars(GTK_LABEL(title), kWidestChars);
  GtkWidget* status = gtk_label_new(nullptr);
  entry.status.set(status);
  gtk_widget_set_name(status, kStatusName);
  // One line per language that gives way in its middle: a folder path broken across lines
  // reads as two. The whole text is the tooltip.
  gtk_label_set_ellipsize(GTK_LABEL(status), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(status), 0);
  gtk_label_set_width_chars(GTK_LABEL(status), kNarrowestChars);
  gtk_label_set_max_width_chars(GTK_LABEL(status), kWidestChars);
  GtkWidget* bar = gtk_progress_bar_new();
  entry.bar.set(bar);
  std::string bar_name;
  // One phrase per language, parted by " · ": for "a.pdf" and two languages, the name of the bar
  // holds the phrase twice, each time with the file name.
  for (std::size_t i = 0; i < texts_.count(); ++i)
    bar_name += (i ? " · " : "") + texts_.format(i, N_("Downloading %s"), {name});
  atk_object_set_name(gtk_widget_get_accessible(bar), bar_name.c_str());
  GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  entry.actions.set(actions);
  gtk_widget_set_valign(actions, GTK_ALIGN_CENTER);
  GtkWidget* cancel_button = button(N_("Cancel"), kCancelName);
  gtk_box_pack_start(GTK_BOX(actions), cancel_button, FALSE, FALSE, 0);
  // The button carries the id, not a pointer to the Row: the click looks the row up afresh and
  // does nothing if it was dropped or has finished.
  g_object_set_data(G_OBJECT(cancel_button), "webshell-row", GUINT_TO_POINTER(id));
  connections_.add(cancel_button, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
                     auto* area = static_cast<DownloadsArea*>(self);
                     Row* entry = area->row(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "webshell-row")));
                     if (entry && !entry->finished && entry->cancel) entry->cancel();
                   }),
                   this);

  // The buttons share the name's line; the status and the bar have the row's whole width.
  GtkGrid* grid = GTK_GRID(box);
  gtk_grid_set_column_spacing(grid, 12);
  gtk_grid_set_row_spacing(grid, 2);
  gtk_widget_set_hexpand(title, TRUE);
  gtk_widget_set_hexpand(status, TRUE);
  gtk_grid_attach(grid, bar, 0, 2, 2, 1);
  gtk_grid_attach(grid, status, 0, 1, 2, 1);
  gtk_grid_attach(grid, actions, 1, 0, 1, 1);
  gtk_grid_attach(grid, title, 0, 0, 1, 1);  // last: the grid lists it first
  // The newest on top, in view however many rows scroll below it.
  gtk_box_pack_start(GTK_BOX(rows.get()), box, FALSE, FALSE, 0);
  // pack_start puts the box after the older rows; this moves it to the top.
  gtk_box_reorder_child(GTK_BOX(rows.get()), box, 0);
  direct(box);
  gtk_widget_show_all(box);
  reveal();
  return id;
}

void DownloadsArea::show_status(const Row& entry, const std::string& status) {
  auto label = entry.status.get();
  if (!label) return;
  // Set as plain text, not markup, so "&" or "<" in a file name or an error shows as it is.
  gtk_label_set_text(GTK_LABEL(label.get()), status.c_str());
  gtk_widget_set_tooltip_text(label.get(), status.c_str());
}

void DownloadsArea::progress(RowId id, const std::string& status, double fraction) {
  Row* entry = row(id);
  if (!entry) return;
  show_status(*entry, status);
  auto bar = entry->bar.get();
  if (!bar) return;
  // 0.42 fills 42 % of the bar and 0 leaves it empty; a negative value moves a block one step per
  // report instead.
  if (fraction >= 0)
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar.get()), fraction);
  else
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar.get()));
}

// Ends the row: the bar is hidden, Cancel goes, and a saved file gets its buttons. The row itself
// stays until Clear or Close.
void DownloadsArea::finish(RowId id, const std::string& status, const std::string& path) {
  Row* entry = row(id);
  if (!entry) return;
  show_status(*entry, status);
  auto box = entry->box.get();
  auto actions = entry->actions.get();
  if (!box || !actions) return;
  if (auto bar = entry->bar.get()) gtk_widget_hide(bar.get());
  // Set before update_clear() below, which looks at this flag to show Clear. Dropping `cancel`
  // also frees whatever it captured.
  entry->finished = true;
  entry->cancel = nullptr;
  // The Cancel button goes; a focus on it moves to the area's Close, not out of the window.
  auto window = window_.get();
  GtkWidget* focus = window ? gtk_window_get_focus(window.get()) : nullptr;
  // Must be read before the buttons are destroyed: afterwards the window no longer tells that the
  // focus was here.
  const bool focused_here = focus && gtk_widget_is_ancestor(focus, box.get());
  gtk_container_foreach(
      GTK_CONTAINER(actions.get()), +[](GtkWidget* child, gpointer) { gtk_widget_destroy(child); }, nullptr);
  if (focused_here)
    if (auto close = close_.get()) gtk_widget_grab_focus(close.get());
  update_clear();
  // An outcome shows even after the area was closed while the download ran.
  reveal();
  // A failed download ends here, with its status and no buttons.
  if (path.empty()) return;
  GtkWidget* show = button(N_("Show in folder"), kShowName);
  // The button owns a copy of the path, freed along with it, so the click needs neither the row
  // nor the area.
  g_object_set_data_full(G_OBJECT(show), "webshell-path", g_strdup(path.c_str()), g_free);
  g_signal_connect(show, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
                     show_in_folder(static_cast<const char*>(g_object_get_data(G_OBJECT(button), "webshell-path")),
                                    GTK_WIDGET(button));
                   }),
                   nullptr);
  gtk_box_pack_start(GTK_BOX(actions.get()), show, FALSE, FALSE, 0);
  // Judged by the type of the file as saved, once, when the download ends.
  if (opens_as_document(content_type_of(path))) {
    GtkWidget* open = button(N_("Open"), kOpenName);
    g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    g_object_set_data_full(G_OBJECT(open), "webshell-uri", g_strdup(uri), g_free);
    g_signal_connect(open, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
                       const char* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "webshell-uri"));
                       spend_user_action(GTK_WIDGET(button));
                       if (uri) launch_default_handler(uri, LaunchKind::downloaded_file, GTK_WIDGET(button));
                     }),
                     nullptr);
    gtk_box_pack_start(GTK_BOX(actions.get()), open, FALSE, FALSE, 0);
  }
  direct(actions.get());
  gtk_widget_show_all(actions.get());
}

void DownloadsArea::drop_finished() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto box = it->second.box.get();
    // Only a running row with live widgets stays. Entries whose box is already destroyed are
    // erased too, finished or not.
    if (box && !it->second.finished) {
      ++it;
      continue;
    }
    if (box) gtk_widget_destroy(box.get());
    it = entries_.erase(it);
  }
  update_clear();
}

void DownloadsArea::clear() {
  // Read first, because dropping the rows destroys their buttons and hides Clear, which may have
  // the focus.
  const bool had_focus = holds_focus();
  drop_finished();
  if (entries_.empty()) {
    close();
    // By now the focus may have left the area, so close() may not see that it was there; the page
    // gets it here.
    if (had_focus) focus_page();
    return;
  }
  // Clear itself is gone now: the focus stays in the area.
  if (had_focus && !holds_focus())
    if (auto close = close_.get()) gtk_widget_grab_focus(close.get());
}

void DownloadsArea::close() {
  auto revealer = revealer_.get();
  if (!revealer) return;
  // Read before hiding, which can take the focus out of the area.
  const bool had_focus = holds_focus();
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer.get()), FALSE);
  // Hidden at once rather than after the slide, so shown() and key() treat the area as closed from
  // here on.
  gtk_widget_hide(revealer.get());
  // Finished rows are done with; running ones stay for their outcome, which shows the area again.
  drop_finished();
  if (had_focus) focus_page();
}

bool DownloadsArea::shown() const {
  auto revealer = revealer_.get();
  return revealer && gtk_widget_get_visible(revealer.get());
}

bool DownloadsArea::has_focus() const {
  auto window = window_.get();
  auto revealer = revealer_.get();
  GtkWidget* focus = window ? gtk_window_get_focus(window.get()) : nullptr;
  return focus && revealer && gtk_widget_is_ancestor(focus, revealer.get());
}

void DownloadsArea::focus() {
  auto revealer = revealer_.get();
  // shown() is true only with a live revealer, so its child, the frame, can be taken without
  // another check.
  if (shown()) gtk_widget_child_focus(gtk_bin_get_child(GTK_BIN(revealer.get())), GTK_DIR_TAB_FORWARD);
}

}  // namespace webshell
