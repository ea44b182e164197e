/*
 * Shows a window's downloads as rows in a panel that slides up in its lower end corner. add
 * returns the id under which progress and finish later find the row; finish swaps the bar for
 * buttons, and close hides the panel and drops finished rows. GTK owns the widgets and may destroy
 * them first, so the main ones are held by weak pointers that turn null and are tested before use.
 * The buttons carry their own copy of the path or URI, and a folder request passes through two
 * asynchronous replies without touching the area object.
 */
#include "shell/browser/downloads_area.h"

#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>

#include <memory>

namespace webshell {
namespace {

constexpr const char* kAreaCss =
    "#webshell-downloads { background-color: @theme_bg_color; border-radius: 8px; padding: 8px 12px;"
    " margin: 12px; box-shadow: 0 2px 8px rgba(0, 0, 0, 0.3); }"
    " #webshell-downloads .download-name { font-weight: bold; }";
// The area never asks for more than a narrow window has: names and texts give way instead.
constexpr int kNarrowestChars = 20;
constexpr int kWidestChars = 60;

// Must get the very field that was registered, hence the reference: GObject removes a weak pointer
// by object and address. A field still registered when its memory is freed would be written to
// when the widget dies. A null field needs nothing, because the widget is already gone and its
// registration with it.
void untrack(GtkWidget*& pointer) {
  if (pointer) g_object_remove_weak_pointer(G_OBJECT(pointer), reinterpret_cast<gpointer*>(&pointer));
}

void report_launch(GObject*, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error))
    g_warning("cannot hand a downloaded file to the desktop: %s", error->message);
}

void open_uri(const std::string& uri, GdkDisplay* display) {
  g_autoptr(GdkAppLaunchContext) launch = display ? gdk_display_get_app_launch_context(display) : nullptr;
  g_app_info_launch_default_for_uri_async(uri.c_str(), launch ? G_APP_LAUNCH_CONTEXT(launch) : nullptr, nullptr,
                                          report_launch, nullptr);
}

void open_uri(const std::string& uri, GtkWidget* near) { open_uri(uri, gtk_widget_get_display(near)); }

// A "Show in folder" on its way: the bus and the file manager answer later, while the window
// goes on. The button may be gone by then; its display serves while it is there.
struct FolderRequest {
  GWeakRef near{};
  std::string path;
  std::string uri;
  FolderRequest(GtkWidget* widget, std::string file, std::string address) : path(std::move(file)), uri(std::move(address)) {
    g_weak_ref_init(&near, widget);
  }
  ~FolderRequest() { g_weak_ref_clear(&near); }
  // GObject keeps the address of a GWeakRef, so a request must stay where it was built: it cannot
  // be copied and travels between callbacks as a heap pointer.
  FolderRequest(const FolderRequest&) = delete;
  FolderRequest& operator=(const FolderRequest&) = delete;
};

// Without a file manager that answers, the folder opens in the default handler for folders.
void open_folder(FolderRequest& request) {
  g_autofree gchar* folder = g_path_get_dirname(request.path.c_str());
  g_autofree gchar* folder_uri = g_filename_to_uri(folder, nullptr, nullptr);
  if (!folder_uri) return;
  // Yields a strong reference or null, so the widget cannot vanish while its display is read; the
  // reference is given back below.
  auto* near = static_cast<GtkWidget*>(g_weak_ref_get(&request.near));
  open_uri(folder_uri, near ? gtk_widget_get_display(near) : gdk_display_get_default());
  if (near) g_object_unref(near);
}

// Last step of the request: the unique_ptr takes back what bus_reached released and frees it on
// both ways out.
void file_manager_answered(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // ShowItems returns no values, so any reply at all means success; an error, including the
  // timeout, leads to the folder.
  if (reply) return;
  g_info("no file manager showed the download (%s); opening its folder", error->message);
  open_folder(*request);
}

void bus_reached(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
  g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, nullptr);
  if (!bus) {
    open_folder(*request);
    return;
  }
  // The list ends with null, as the ^as format requires; g_variant_new copies the strings, so this
  // array may go when the function returns.
  const gchar* uris[] = {request->uri.c_str(), nullptr};
  // NO_AUTO_START keeps the bus from starting a file manager: if none owns the name already, the
  // call ends in an error, and one that stays silent gives an error after 2000 ms. Both end in
  // open_folder.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, file_manager_answered, request.release());
}

// The desktop's file manager, with the file selected (org.freedesktop.FileManager1 on the
// session bus), asked without waiting: the window never stops for a slow or missing one.
void show_in_folder(const std::string& path, GtkWidget* near) {
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_reached, new FolderRequest(near, path, uri));
}

// Looks at the path itself and not through a symbolic link, so a link is not judged by the type of
// its target. A failed query gives an empty type, which opens_as_document refuses.
std::string content_type_of(const std::string& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GFileInfo) info =
      g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  const char* type = info ? g_file_info_get_content_type(info) : nullptr;
  return type ? type : "";
}

}  // namespace

bool opens_as_document(const std::string& content_type) {
  const char* type = content_type.c_str();
  // Kinds that run when opened, even those the type database counts as documents or text.
  static const char* const kNever[] = {"application/x-executable", "application/x-sharedlib",
                                       "application/x-shellscript", "application/x-desktop",
                                       "application/x-msdownload", "application/x-ms-dos-executable",
                                       "application/x-msi", "application/vnd.debian.binary-package", "application/x-rpm",
                                       "application/javascript", "text/html", "image/svg+xml"};
  // g_content_type_is_a follows the type hierarchy, so a type derived from a listed one is refused
  // as well, such as a script type that descends from application/x-executable.
  for (const char* never : kNever)
    if (g_content_type_is_a(type, never)) return false;
  // Plain text exactly: every script is a kind of text too.
  static const char* const kExactly[] = {"text/plain", "text/csv"};
  // Has to run before the next test: GIO counts plain text among the types that can be executable,
  // so text/plain would be refused there. A type derived from it, such as a script's, fails the
  // equality here and is stopped below.
  for (const char* document : kExactly)
    if (g_content_type_equals(type, document)) return true;
  if (content_type.empty() || g_content_type_can_be_executable(type)) return false;
  static const char* const kDocuments[] = {"application/pdf", "image/png", "image/jpeg", "image/gif", "image/webp",
                                           "application/rtf", "application/msword", "application/vnd.ms-excel",
                                           "application/vnd.ms-powerpoint"};
  for (const char* document : kDocuments)
    if (g_content_type_is_a(type, document)) return true;
  return g_str_has_prefix(type, "application/vnd.openxmlformats-officedocument.") ||
         g_str_has_prefix(type, "application/vnd.oasis.opendocument.");
}

DownloadsArea::DownloadsArea(GtkOverlay* overlay, GtkWindow* window, const UiTexts& texts)
    : texts_(texts), window_(window), revealer_(gtk_revealer_new()), rows_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 10)) {
  g_weak_ref_init(&before_, nullptr);
  GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_name(frame, "webshell-downloads");
  gtk_widget_set_direction(frame, texts_.language(0).right_to_left ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
  // Runs once per process, with the first area: the provider applies to the whole screen, so later
  // areas are styled already and would only add it again. The screen holds its own reference,
  // which is why this one is dropped.
  static const bool styled = [&] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kAreaCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(frame), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    return true;
  }();
  (void)styled;

  GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* title = gtk_label_new(texts_.joined(N_("Downloads"), " · ").c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_name(close, kCloseName);
  const std::string close_label = texts_.joined(N_("Close"), " · ");
  gtk_widget_set_tooltip_text(close, close_label.c_str());
  atk_object_set_name(gtk_widget_get_accessible(close), close_label.c_str());
  gtk_box_pack_start(GTK_BOX(header), title, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(header), close, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(frame), header, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(frame), rows_, FALSE, FALSE, 0);

  gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  gtk_container_add(GTK_CONTAINER(revealer_), frame);
  gtk_widget_set_halign(revealer_, GTK_ALIGN_END);
  gtk_widget_set_valign(revealer_, GTK_ALIGN_END);
  // Keeps a gtk_widget_show_all on the window from showing the empty area; for the same reason the
  // frame's contents are shown separately, and add shows the revealer itself.
  gtk_widget_set_no_show_all(revealer_, TRUE);
  gtk_widget_show_all(frame);
  gtk_overlay_add_overlay(overlay, revealer_);
  g_object_add_weak_pointer(G_OBJECT(revealer_), reinterpret_cast<gpointer*>(&revealer_));
  g_object_add_weak_pointer(G_OBJECT(rows_), reinterpret_cast<gpointer*>(&rows_));
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](DownloadsArea* self) { self->close(); }), this);
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  // Runs before the window's own handler, which passes keys to the focused widget: a true result
  // keeps F6 from the page, false lets the key go on.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     return gboolean(static_cast<DownloadsArea*>(data)->key(event));
                   }),
                   this);
}

// F6, as in browsers: between the page and the area's controls. Tab stays the page's own
// inside the page; among the controls GTK moves the focus.
bool DownloadsArea::key(const GdkEventKey* event) {
  // Lock keys are left out of the mask, so F6 works with Caps Lock on, while Shift+F6 or Ctrl+F6
  // passes through.
  const guint mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
  if (event->keyval != GDK_KEY_F6 || mods != 0 || !window_ || !revealer_ || !gtk_widget_get_visible(revealer_))
    return false;
  GtkWidget* focus = gtk_window_get_focus(window_);
  GtkWidget* frame = gtk_bin_get_child(GTK_BIN(revealer_));
  if (focus && gtk_widget_is_ancestor(focus, frame)) {
    // Back to the earlier widget, if it still lives. If it does not, the focus stays where it is,
    // yet the key counts as handled.
    auto* before = static_cast<GtkWidget*>(g_weak_ref_get(&before_));
    if (before) {
      gtk_widget_grab_focus(before);
      g_object_unref(before);
    }
    return true;
  }
  // Reached only with the focus outside the area, so one of the area's own controls is never
  // remembered here. A window without focus stores null.
  g_weak_ref_set(&before_, focus);
  gtk_widget_child_focus(frame, GTK_DIR_TAB_FORWARD);
  return true;
}

bool DownloadsArea::shown() const { return revealer_ && gtk_widget_get_visible(revealer_); }

bool DownloadsArea::has_focus() const {
  GtkWidget* focus = window_ ? gtk_window_get_focus(window_) : nullptr;
  return focus && revealer_ && gtk_widget_is_ancestor(focus, revealer_);
}

void DownloadsArea::focus() {
  if (shown()) gtk_widget_child_focus(gtk_bin_get_child(GTK_BIN(revealer_)), GTK_DIR_TAB_FORWARD);
}

DownloadsArea::~DownloadsArea() {
  g_weak_ref_clear(&before_);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  // The widgets stay with GTK; the weak pointers are withdrawn before the map and the fields they
  // point into are freed.
  for (auto& [id, entry] : entries_) untrack(entry.box);
  untrack(revealer_);
  untrack(rows_);
}

// Null for an unknown id, for one dropped by close, and for a row whose widget GTK has destroyed.
// Late reports thus do nothing, and neither do reports for the 0 that add returns when the widgets
// are gone, since ids start at 1.
DownloadsArea::Row* DownloadsArea::row(RowId id) {
  auto it = entries_.find(id);
  return it == entries_.end() || !it->second.box ? nullptr : &it->second;
}

GtkWidget* DownloadsArea::button(const char* msgid, const char* name) {
  GtkWidget* widget = gtk_button_new_with_label(texts_.joined(msgid, " · ").c_str());
  gtk_widget_set_name(widget, name);
  gtk_label_set_ellipsize(GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget))), PANGO_ELLIPSIZE_END);
  return widget;
}

DownloadsArea::RowId DownloadsArea::add(const std::string& name) {
  if (!rows_ || !revealer_) return 0;
  const RowId id = next_++;
  // A std::map keeps its elements in place while others come and go, so the address of entry.box
  // registered below stays valid; a vector that grows would break it.
  Row& entry = entries_[id];
  entry.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  GtkWidget* title = gtk_label_new(name.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(title), "download-name");
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_label_set_width_chars(GTK_LABEL(title), kNarrowestChars);
  gtk_label_set_max_width_chars(GTK_LABEL(title), kWidestChars);
  entry.status = gtk_label_new(nullptr);
  gtk_widget_set_name(entry.status, kStatusName);
  // One line per language that gives way in its middle: a folder path broken across lines
  // reads as two. The whole text is the tooltip.
  gtk_label_set_ellipsize(GTK_LABEL(entry.status), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(entry.status), 0);
  gtk_label_set_width_chars(GTK_LABEL(entry.status), kNarrowestChars);
  gtk_label_set_max_width_chars(GTK_LABEL(entry.status), kWidestChars);
  entry.bar = gtk_progress_bar_new();
  entry.actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(entry.box), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(entry.box), entry.bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(entry.box), entry.status, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(entry.box), entry.actions, FALSE, FALSE, 0);
  g_object_add_weak_pointer(G_OBJECT(entry.box), reinterpret_cast<gpointer*>(&entry.box));
  gtk_box_pack_start(GTK_BOX(rows_), entry.box, FALSE, FALSE, 0);
  gtk_widget_show_all(entry.box);
  gtk_widget_hide(entry.actions);
  gtk_widget_show(revealer_);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
  return id;
}

void DownloadsArea::show_status(Row& entry, const std::string& status) {
  gtk_label_set_text(GTK_LABEL(entry.status), status.c_str());
  gtk_widget_set_tooltip_text(entry.status, status.c_str());
}

void DownloadsArea::progress(RowId id, const std::string& status, double fraction) {
  Row* entry = row(id);
  if (!entry) return;
  show_status(*entry, status);
  // 0.25 fills a quarter of the bar; a negative value moves the pulsing block one step per report,
  // so it moves only while reports arrive.
  if (fraction >= 0)
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(entry->bar), fraction);
  else
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(entry->bar));
}

void DownloadsArea::finish(RowId id, const std::string& status, const std::string& path) {
  Row* entry = row(id);
  if (!entry) return;
  show_status(*entry, status);
  gtk_widget_hide(entry->bar);
  entry->finished = true;
  // An outcome shows even after the area was closed while the download ran.
  gtk_widget_show(revealer_);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
  if (path.empty()) return;
  GtkWidget* show = button(N_("Show in folder"), kShowName);
  // The button owns this copy and frees it with itself, so the click needs neither the row nor the
  // area.
  g_object_set_data_full(G_OBJECT(show), "webshell-path", g_strdup(path.c_str()), g_free);
  g_signal_connect(show, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
                     show_in_folder(static_cast<const char*>(g_object_get_data(G_OBJECT(button), "webshell-path")),
                                    GTK_WIDGET(button));
                   }),
                   nullptr);
  gtk_box_pack_start(GTK_BOX(entry->actions), show, FALSE, FALSE, 0);
  if (opens_as_document(content_type_of(path))) {
    GtkWidget* open = button(N_("Open"), kOpenName);
    g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    g_object_set_data_full(G_OBJECT(open), "webshell-uri", g_strdup(uri), g_free);
    g_signal_connect(open, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
                       const char* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "webshell-uri"));
                       // The URI is null when the path could not be converted; the click then
                       // starts nothing.
                       if (uri) open_uri(uri, GTK_WIDGET(button));
                     }),
                     nullptr);
    gtk_box_pack_start(GTK_BOX(entry->actions), open, FALSE, FALSE, 0);
  }
  gtk_widget_show_all(entry->actions);
}

void DownloadsArea::close() {
  if (!revealer_) return;
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
  gtk_widget_hide(revealer_);
  // Finished rows are done with; running ones stay for their outcome, which shows the area again.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.box && !it->second.finished) {
      ++it;
      continue;
    }
    // Must come before erase: destroying the box writes null into the entry's field, which still
    // has to exist then.
    if (it->second.box) gtk_widget_destroy(it->second.box);  // clears the weak pointer
    it = entries_.erase(it);
  }
}

}  // namespace webshell
