// The downloads area and the window's notices in the real web view, checked as the user and
// a screen reader meet them: Cancel and Clear, Esc and the focus, the room the area takes,
// mixed Persian and Latin lines, the accessibility tree read over the accessibility bus, and
// page notifications shown in the window when the desktop has no notification service.
#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "accessibility.h"
#include "harness.h"
#include "test_files.h"
#include "shell/browser/downloads/downloads_area.h"
#include "shell/browser/window/notification_bar.h"
#include "shell/browser/prompts/permission_prompts.h"
#include "shell/browser/window/status_overlay.h"

namespace {

using e2e::contains;
using e2e::download_row;
using e2e::env_dir;
using e2e::js;
using e2e::Json;
using e2e::named_widget;
using e2e::write_text;

// The download folder of the run, named with Persian and Latin as an operator's may be; set
// before GLib first looks it up.
std::string& downloads_folder() {
  static std::string folder;
  return folder;
}

class DownloadFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    downloads_folder() = env_dir("TMPDIR") + "/op/Downloads";
    write_text(env_dir("XDG_CONFIG_HOME") + "/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + downloads_folder() + "\"\n");
    g_reload_user_special_dirs_cache();
  }
};
[[maybe_unused]] const auto* const kFolder = ::testing::AddGlobalTestEnvironment(new DownloadFolder);

// The toolkit's warnings of the run, counted as they are written.
std::vector<std::string>& toolkit_warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

GLogWriterOutput count_warnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
      if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
      if (g_strcmp0(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
    }
    if (domain == "Gtk") toolkit_warnings().push_back(message);
  }
  return g_log_writer_default(level, fields, count, data);
}

class WarningCount : public ::testing::Environment {
 public:
  void SetUp() override { g_log_set_writer_func(count_warnings, nullptr, nullptr); }
};
[[maybe_unused]] const auto* const kWarnings = ::testing::AddGlobalTestEnvironment(new WarningCount);

// The names in the download folder that begin with `prefix` (partial files included).
std::vector<std::string> files_named(const std::string& prefix) {
  std::vector<std::string> found;
  g_autoptr(GDir) dir = g_dir_open(downloads_folder().c_str(), 0, nullptr);
  if (!dir) return found;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, prefix.c_str())) found.emplace_back(name);
  return found;
}

std::string row_status(GtkWidget* row) {
  GtkWidget* status = row ? named_widget(row, webshell::DownloadsArea::kStatusName) : nullptr;
  return status ? gtk_label_get_text(GTK_LABEL(status)) : "";
}

bool shows(GtkWidget* widget) { return widget && gtk_widget_is_drawable(widget); }

GtkWidget* area_of(GtkWindow* window) { return named_widget(GTK_WIDGET(window), webshell::DownloadsArea::kAreaName); }

bool area_open(GtkWindow* window) {
  GtkWidget* area = area_of(window);
  GtkWidget* revealer = area ? gtk_widget_get_ancestor(area, GTK_TYPE_REVEALER) : nullptr;
  return revealer && gtk_widget_get_visible(revealer) && gtk_revealer_get_reveal_child(GTK_REVEALER(revealer));
}

// The user presses a key in the window (a lone Shift), as before asking for a download.
void press_a_key(GtkWindow* window) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->key.keyval = GDK_KEY_Shift_L;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(window), event);
  gdk_event_free(event);
}

// Where `widget` is, in its window's coordinates.
GdkRectangle place_in_window(GtkWidget* widget) {
  GdkRectangle place{0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
  gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &place.x, &place.y);
  return place;
}

// Saves the screen when the run asks for it (KORVI_E2E_SCREENSHOTS names a folder), for
// looking at each state by eye.
void screenshot(const std::string& state) {
  const char* folder = g_getenv("KORVI_E2E_SCREENSHOTS");
  if (!folder || !*folder) return;
  e2e::run_timers_due_within(400);  // the slides have ended
  e2e::save_screenshot(std::string(folder) + "/" + state + ".png");
}

// Sends the headers of a large file and its first bytes, then holds the connection open until
// it goes: a download that runs until the user cancels it.
class HeldDownloadServer {
 public:
  HeldDownloadServer(const std::string& name, std::size_t declared, std::size_t sent)
      : reply_("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               std::to_string(declared) + "\r\nContent-Disposition: attachment; filename=\"" + name +
               "\"\r\n\r\n" + std::string(sent, 'x')),
        service_(g_threaded_socket_service_new(4)),
        stop_(g_cancellable_new()) {
    g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, 0);
    g_autoptr(GSocketAddress) bound = nullptr;
    g_autoptr(GError) error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error))
      g_error("cannot listen: %s", error->message);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_signal_connect(service_, "run", G_CALLBACK(serve), this);
    g_socket_service_start(service_);
  }
  ~HeldDownloadServer() {
    g_cancellable_cancel(stop_);
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return serving_ == 0; });
    lock.unlock();
    g_object_unref(service_);
    g_object_unref(stop_);
  }
  HeldDownloadServer(const HeldDownloadServer&) = delete;
  HeldDownloadServer& operator=(const HeldDownloadServer&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/held"; }

 private:
  static gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto* self = static_cast<HeldDownloadServer*>(data);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      ++self->serving_;
    }
    char request[4096];
    // The engine may open a connection that it sends nothing on: the read ends with the server.
    if (g_input_stream_read(g_io_stream_get_input_stream(G_IO_STREAM(connection)), request, sizeof request,
                            self->stop_, nullptr) > 0) {
      g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), self->reply_.data(),
                                self->reply_.size(), nullptr, self->stop_, nullptr);
      // Held until the client goes away or the server ends.
      g_input_stream_read(g_io_stream_get_input_stream(G_IO_STREAM(connection)), request, sizeof request,
                          self->stop_, nullptr);
    }
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    std::lock_guard<std::mutex> lock(self->mutex_);
    --self->serving_;
    self->done_.notify_all();
    return TRUE;
  }

  std::string reply_;
  GSocketService* service_;
  GCancellable* stop_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable done_;
  int serving_ = 0;
};

void serve_download(e2e::LoopbackServer& server, const std::string& name, const std::string& body) {
  e2e::LoopbackServer::Page file;
  file.body = body;
  file.content_type = "application/octet-stream";
  file.headers["Content-Disposition"] = "attachment; filename=\"" + name + "\"";
  server.serve("/files/" + name, file);
}

// Starts the download of `address` from the page, as after a click of the user's.
void download(e2e::TestApp& app, const std::string& address) {
  press_a_key(app.window());
  js(app.view(), "const a = document.createElement('a'); a.href = " + Json(address).dump() +
                     "; document.body.append(a); a.click(); return null;");
}

// Downloads `name` from the page's server and returns its row once saved.
GtkWidget* download_saved(e2e::TestApp& app, const std::string& name) {
  download(app, "/files/" + name);
  GtkWidget* row = nullptr;
  e2e::wait_until([&] {
    row = download_row(GTK_WIDGET(app.window()), name);
    return contains(row_status(row), "Saved ");
  });
  return contains(row_status(row), "Saved ") ? row : nullptr;
}

// A held download, with its row once the engine writes its file.
struct Running {
  HeldDownloadServer server;
  GtkWidget* row = nullptr;
  explicit Running(const std::string& name) : server(name, 50 << 20, 256 << 10) {}
  bool start(e2e::TestApp& app, const std::string& name) {
    download(app, server.url());
    return e2e::wait_until([&] {
      row = download_row(GTK_WIDGET(app.window()), name);
      return row && contains(row_status(row), "Downloading") && !files_named(name).empty();
    });
  }
};

TEST(DownloadsArea, CancelStopsARunningDownloadAndLeavesNoPartialFile) {
  e2e::LoopbackServer server;
  server.serve_html("/offer", "<!doctype html><p>offer</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  Running slow("slow.bin");
  ASSERT_TRUE(slow.start(app, "slow.bin")) << row_status(slow.row) << " files: " << files_named("slow").size();
  GtkWidget* cancel = named_widget(slow.row, webshell::DownloadsArea::kCancelName);
  ASSERT_TRUE(e2e::wait_until([&] { return shows(cancel); }));
  EXPECT_FALSE(gtk_widget_get_visible(named_widget(GTK_WIDGET(app.window()), webshell::DownloadsArea::kClearName)))
      << "nothing has finished yet";
  screenshot("download-running");

  gtk_button_clicked(GTK_BUTTON(cancel));
  ASSERT_TRUE(e2e::wait_until([&] { return contains(row_status(slow.row), "failed: it was cancelled"); }))
      << row_status(slow.row);
  EXPECT_TRUE(e2e::wait_until([&] { return files_named("slow.bin").empty(); }))
      << "left behind: " << (files_named("slow.bin").empty() ? "" : files_named("slow.bin")[0]);
  EXPECT_FALSE(named_widget(slow.row, webshell::DownloadsArea::kCancelName)) << "a cancelled download has no Cancel";
  EXPECT_TRUE(e2e::wait_until([&] { return shows(named_widget(GTK_WIDGET(app.window()), webshell::DownloadsArea::kClearName)); }));
  EXPECT_EQ(js(app.view(), "return document.querySelector('p').textContent;"), "offer");
  screenshot("download-cancelled");
}

TEST(DownloadsArea, ClearDropsTheFinishedRowsAndKeepsTheRunningOne) {
  e2e::LoopbackServer server;
  server.serve_html("/offer", "<!doctype html><p>offer</p>");
  const std::vector<std::string> names{"minutes.txt", "گزارش ماهانه.txt", "report (final).txt"};
  for (const std::string& name : names) serve_download(server, name, "words\n");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  for (const std::string& name : names) ASSERT_TRUE(download_saved(app, name)) << name;
  Running slow("running.bin");
  ASSERT_TRUE(slow.start(app, "running.bin"));
  screenshot("downloads-four-rows");

  GtkWidget* clear = named_widget(GTK_WIDGET(app.window()), webshell::DownloadsArea::kClearName);
  ASSERT_TRUE(e2e::wait_until([&] { return shows(clear); }));
  gtk_button_clicked(GTK_BUTTON(clear));
  for (const std::string& name : names) EXPECT_FALSE(download_row(GTK_WIDGET(app.window()), name)) << name;
  EXPECT_EQ(download_row(GTK_WIDGET(app.window()), "running.bin"), slow.row);
  EXPECT_TRUE(area_open(app.window())) << "the running download stays in view";
  EXPECT_FALSE(gtk_widget_get_visible(clear)) << "nothing finished is left to clear";

  gtk_button_clicked(GTK_BUTTON(named_widget(slow.row, webshell::DownloadsArea::kCancelName)));
  ASSERT_TRUE(e2e::wait_until([&] { return shows(clear); }));
  gtk_button_clicked(GTK_BUTTON(clear));
  EXPECT_FALSE(download_row(GTK_WIDGET(app.window()), "running.bin"));
  EXPECT_FALSE(area_open(app.window())) << "an empty list closes";
}

// Esc from any control of the area, and its Close button, close it and give the focus back to
// the page, which takes keys again.
TEST(DownloadsArea, EscapeAndCloseGiveTheFocusBackToThePage) {
  e2e::LoopbackServer server;
  server.serve_html("/offer", "<!doctype html><input id=field>");
  serve_download(server, "notes.txt", "words\n");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  WebKitWebView* view = app.view();
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
  struct Case {
    const char* control;  // where the focus is in the area
    guint key;
  };
  for (const Case& c : {Case{webshell::DownloadsArea::kShowName, GDK_KEY_Escape},
                        Case{webshell::DownloadsArea::kCloseName, GDK_KEY_Escape},
                        Case{webshell::DownloadsArea::kCloseName, GDK_KEY_Return}}) {
    g_unlink((downloads_folder() + "/notes.txt").c_str());
    ASSERT_TRUE(download_saved(app, "notes.txt")) << c.control;
    ASSERT_TRUE(e2e::wait_until([&] { return area_open(app.window()); }));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    ASSERT_TRUE(e2e::press_key(view, GDK_KEY_F6));
    GtkWidget* control = named_widget(area_of(app.window()), c.control);
    ASSERT_TRUE(e2e::wait_until([&] { return shows(control); })) << c.control;
    gtk_widget_grab_focus(control);
    ASSERT_EQ(gtk_window_get_focus(app.window()), control);
    ASSERT_TRUE(e2e::press_key(view, c.key));
    EXPECT_TRUE(e2e::wait_until([&] { return !area_open(app.window()); })) << c.control;
    EXPECT_EQ(gtk_window_get_focus(app.window()), GTK_WIDGET(view)) << c.control;
    EXPECT_FALSE(download_row(GTK_WIDGET(app.window()), "notes.txt")) << c.control;
  }
  // The page has the keys: typed letters land in its field.
  js(view, "document.getElementById('field').focus(); return null;");
  ASSERT_TRUE(e2e::press_key(view, GDK_KEY_k));
  EXPECT_TRUE(e2e::wait_for_js(view, "document.getElementById('field').value === 'k'"));
}

// The area is a band of the window below the page: the page ends where it begins, and it
// stays a band however many rows it has (they scroll).
TEST(DownloadsArea, TakesItsOwnRoomBelowThePageWithoutCoveringIt) {
  e2e::LoopbackServer server;
  server.serve_html("/offer", "<!doctype html><p>offer</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  GtkWidget* view = GTK_WIDGET(app.view());
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_widget_get_allocated_height(view) > 400; }));
  const int full = place_in_window(view).height;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "file-" + std::to_string(i) + ".txt";
    serve_download(server, name, "words\n");
    ASSERT_TRUE(download_saved(app, name)) << name;
  }
  GtkWidget* area = area_of(app.window());
  e2e::run_timers_due_within(400);
  ASSERT_TRUE(e2e::wait_until([&] {
    const GdkRectangle page = place_in_window(view), band = place_in_window(area);
    return band.height > 40 && page.y + page.height <= band.y && page.height < full;
  })) << "page " << place_in_window(view).y << "+" << place_in_window(view).height << ", area "
      << place_in_window(area).y << "+" << place_in_window(area).height;
  const GdkRectangle page = place_in_window(view), band = place_in_window(area);
  EXPECT_EQ(page.height + band.height, full) << "the page gives up just the area's room";
  EXPECT_LT(band.height, 300) << "six rows scroll rather than take the window";
  EXPECT_EQ(band.y + band.height, gtk_widget_get_allocated_height(GTK_WIDGET(app.window())));
  screenshot("downloads-six-rows");
}

// Where byte `index` of a label's text is drawn (x in pixels), laid out as the label lays it
// out but whole (a narrow window cuts it in the middle).
int drawn_at(GtkWidget* label, int index) {
  g_autoptr(PangoLayout) whole = pango_layout_copy(gtk_label_get_layout(GTK_LABEL(label)));
  pango_layout_set_ellipsize(whole, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_width(whole, -1);
  PangoRectangle place;
  pango_layout_index_to_pos(whole, index, &place);
  return PANGO_PIXELS(place.x);
}

// A Latin name and folder in the Persian sentence, a Persian name in the English one: each
// line reads in its own direction and each name and folder in its own.
TEST(DownloadsArea, MixedPersianAndLatinLinesReadInTheirOwnDirections) {
  e2e::LoopbackServer server;
  server.serve_html("/offer", "<!doctype html><p>offer</p>");
  const std::string latin = "report.txt", persian = "گزارش.txt";
  serve_download(server, latin, "words\n");
  serve_download(server, persian, "words\n");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  ASSERT_EQ(e2e::product_texts().language(0).code.substr(0, 2), "fa");
  for (const std::string& name : {latin, persian}) {
    GtkWidget* row = download_saved(app, name);
    ASSERT_TRUE(row) << name;
    GtkWidget* status = named_widget(row, webshell::DownloadsArea::kStatusName);
    EXPECT_EQ(gtk_widget_get_direction(status), GTK_TEXT_DIR_RTL) << "the area's contents take its direction";
    const std::string text = gtk_label_get_text(GTK_LABEL(status));
    const std::size_t english = text.find("Saved ");
    ASSERT_NE(english, std::string::npos) << text;
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(status));
    ASSERT_EQ(pango_layout_get_line_count(layout), 2) << text;
    EXPECT_EQ(pango_layout_get_line_readonly(layout, 0)->resolved_dir, PANGO_DIRECTION_RTL) << text;
    EXPECT_EQ(pango_layout_get_line_readonly(layout, 1)->resolved_dir, PANGO_DIRECTION_LTR) << text;
    // The folder, in both lines, from its first slash on to the right.
    for (std::size_t from : {std::size_t(0), english}) {
      const std::size_t slash = text.find(downloads_folder(), from);
      ASSERT_NE(slash, std::string::npos) << text;
      EXPECT_LT(drawn_at(status, int(slash)), drawn_at(status, int(slash + 1))) << "folder reversed in " << text;
      const std::size_t end = slash + downloads_folder().size() - 1;
      EXPECT_LT(drawn_at(status, int(slash)), drawn_at(status, int(end))) << "folder reversed in " << text;
    }
    // In the English sentence the name, in whichever direction it reads, comes before the folder.
    const std::size_t shown_name = text.find(name, english), folder = text.find(downloads_folder(), english);
    ASSERT_NE(shown_name, std::string::npos) << text;
    EXPECT_LT(drawn_at(status, int(shown_name)), drawn_at(status, int(folder))) << text;
    EXPECT_LT(drawn_at(status, int(shown_name + name.size() - 1)), drawn_at(status, int(folder))) << text;
    // The Persian sentence's verb stays at its end (the left), after the Latin name and folder.
    const std::size_t verb = text.find("ذخیره شد");
    ASSERT_NE(verb, std::string::npos) << text;
    EXPECT_LT(drawn_at(status, int(verb)), drawn_at(status, int(text.find(downloads_folder())))) << text;
  }
  screenshot("downloads-mixed-directions");
}

}  // namespace

namespace {

// A node of the tree whose name contains `part`.
std::optional<e2e::AccessibleNode> find_named(const std::vector<e2e::AccessibleNode>& tree, const std::string& role,
                                              const std::string& part) {
  for (const auto& node : tree)
    if (node.role == role && contains(node.name, part) && node.has_state("showing")) return node;
  return std::nullopt;
}

std::string roles_of(const std::vector<e2e::AccessibleNode>& tree) {
  std::string out;
  for (const auto& node : tree)
    if (!node.name.empty()) out += node.role + " '" + node.name + "'; ";
  return out;
}

// The names of the buttons that have the focus, as the reader sees them.
std::string focused_buttons(const std::vector<e2e::AccessibleNode>& tree) {
  std::string names;
  for (const auto& node : tree)
    if (node.role == "push button" && node.has_state("focused")) names += node.name;
  return names;
}

// Whether the focus is on `node`, inside it or on the widget that holds it.
bool holds_focus(const std::vector<e2e::AccessibleNode>& tree, const e2e::AccessibleNode& node) {
  for (const auto& other : tree)
    if (other.has_state("focused") && (g_str_has_prefix(node.path.c_str(), (other.path + "/").c_str()) ||
                                       g_str_has_prefix(other.path.c_str(), node.path.c_str())))
      return true;
  return false;
}

TEST(Accessibility, TheAreaIsANamedRegionWithNamedProgressBarsAndClosingFocusesThePage) {
  e2e::LoopbackServer server;
  server.serve_html("/offer", "<!doctype html><title>offer</title><label>Weight <input id=weight></label>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
  js(app.view(), "document.getElementById('weight').focus(); return null;");
  Running slow("survey.bin");
  ASSERT_TRUE(slow.start(app, "survey.bin"));
  const std::string region = e2e::product_texts().joined("Downloads", " · ");
  std::vector<e2e::AccessibleNode> tree;
  e2e::wait_until([&] {  // the area slides in: its nodes show once it has
    tree = e2e::accessible_tree();
    return find_named(tree, "progress bar", "survey.bin").has_value();
  }, 20000);
  EXPECT_TRUE(e2e::find_accessible(tree, "landmark", region).has_value()) << roles_of(tree);
  auto bar = find_named(tree, "progress bar", "survey.bin");
  ASSERT_TRUE(bar.has_value()) << roles_of(tree);
  EXPECT_TRUE(contains(bar->name, "Downloading survey.bin")) << bar->name;
  EXPECT_TRUE(contains(bar->name, "دریافت")) << bar->name;
  EXPECT_TRUE(find_named(tree, "push button", "Cancel").has_value()) << roles_of(tree);
  EXPECT_TRUE(find_named(tree, "push button", "Close").has_value()) << roles_of(tree);

  // The user goes from the page's field to the area's Close and presses it: the reader is back
  // on the field.
  ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_F6));
  GtkWidget* close = named_widget(GTK_WIDGET(app.window()), webshell::DownloadsArea::kCloseName);
  gtk_widget_grab_focus(close);
  ASSERT_TRUE(e2e::wait_until([&] { return focused_buttons(e2e::accessible_tree()) == "بستن · Close"; }));
  ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_Return));
  ASSERT_TRUE(e2e::wait_until([&] { return !area_open(app.window()); }));
  EXPECT_EQ(gtk_window_get_focus(app.window()), GTK_WIDGET(app.view()));
  // The page's view has the focus (the engine's document, or the view around it), no button.
  std::optional<e2e::AccessibleNode> document;
  EXPECT_TRUE(e2e::wait_until([&] {
    tree = e2e::accessible_tree();
    document = e2e::find_accessible(tree, "document web", "offer");
    return document && focused_buttons(tree).empty() && holds_focus(tree, *document);
  })) << "focused buttons: '" << focused_buttons(tree) << "'";
  EXPECT_FALSE(find_named(tree, "progress bar", "survey.bin").has_value());
}

// A window opens without a word from the toolkit (it used to warn of a widget "not within a
// GtkWindow" at every start).
TEST(Window, OpensWithoutToolkitWarnings) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><p>panel</p>");
  toolkit_warnings().clear();
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  ASSERT_TRUE(e2e::wait_for_js(app.view(), "document.readyState === 'complete'"));
  std::string all;
  for (const std::string& warning : toolkit_warnings()) all += warning + "\n";
  EXPECT_EQ(all, "");
}

// A notice longer than a narrow window is wide wraps inside it: nothing spills past the
// window's or the strip's edges or is cut off at the strip's bottom.
TEST(Notices, ALongNoticeStaysInsideANarrowWindow) {
  const std::string scheme = "x-" + std::string(70, 'k') + "-collection-schedule";
  e2e::LoopbackServer server;
  server.serve_html("/links", "<!doctype html><a id=odd href='" + scheme + ":today'>odd</a>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/links"))));
  gtk_window_resize(app.window(), 480, 360);
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_widget_get_allocated_width(GTK_WIDGET(app.window())) == 480; }));
  press_a_key(app.window());
  js(app.view(), "document.getElementById('odd').click(); return null;");
  GtkWidget* label = named_widget(GTK_WIDGET(app.window()), webshell::StatusOverlay::kLabelName);
  ASSERT_TRUE(label);
  ASSERT_TRUE(e2e::wait_until([&] { return contains(gtk_label_get_text(GTK_LABEL(label)), scheme); }));
  GtkWidget* strip = gtk_widget_get_parent(label);
  const auto inside = [&] {
    const GdkRectangle band = place_in_window(strip), words = place_in_window(label);
    int text_width = 0, text_height = 0;
    pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &text_width, &text_height);
    // The text keeps clear of the strip's rounded edges, the strip of the window's.
    return shows(strip) && band.x >= 0 && band.x + band.width <= 480 && words.height >= text_height &&
           text_width <= words.width && words.x > band.x && words.x + words.width < band.x + band.width;
  };
  EXPECT_TRUE(e2e::wait_until(inside)) << "strip at " << place_in_window(strip).x << " width "
                                       << place_in_window(strip).width << ", label height "
                                       << place_in_window(label).height;
  screenshot("notice-narrow-window");
}

// A notice (a link the window cannot open) is a notification a screen reader announces, not
// a plain label.
TEST(Accessibility, ANoticeIsANotificationWithItsText) {
  e2e::LoopbackServer server;
  server.serve_html("/links", "<!doctype html><a id=remote href='ssh://collector.example/'>ssh</a>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/links"))));
  press_a_key(app.window());
  js(app.view(), "document.getElementById('remote').click(); return null;");
  GtkWidget* label = named_widget(GTK_WIDGET(app.window()), webshell::StatusOverlay::kLabelName);
  ASSERT_TRUE(label);
  ASSERT_TRUE(e2e::wait_until([&] { return contains(gtk_label_get_text(GTK_LABEL(label)), "(ssh:)"); }));
  screenshot("notice");
  std::vector<e2e::AccessibleNode> tree;
  e2e::wait_until([&] {
    tree = e2e::accessible_tree();
    return find_named(tree, "notification", "This link cannot be opened here").has_value();
  }, 20000);
  auto notice = find_named(tree, "notification", "This link cannot be opened here");
  ASSERT_TRUE(notice.has_value()) << roles_of(tree);
  EXPECT_TRUE(contains(notice->name, "(ssh:)")) << notice->name;
}

}  // namespace

namespace {

// Answers the page's notification question with yes (the answer is remembered for the run).
bool allow_notifications(e2e::TestApp& app) {
  if (js(app.view(), "return Notification.permission;") == "granted") return true;
  js(app.view(), "window.asked = undefined; Notification.requestPermission().then(v => { window.asked = v; }); return null;");
  std::vector<GtkWidget*> prompts;
  if (!e2e::wait_until([&] {
        prompts = e2e::shown_windows_named(webshell::PermissionPrompts::kPromptName);
        return prompts.size() == 1;
      }))
    return false;
  gtk_dialog_response(GTK_DIALOG(prompts[0]), GTK_RESPONSE_ACCEPT);
  return e2e::wait_for_js(app.view(), "window.asked === 'granted'");
}

constexpr const char* kNotifyingPage = R"(<!doctype html><meta charset=utf-8><title>panel</title><input id=field>
<script>
  window.events = [];
  window.notify = (title, body) => {
    const n = new Notification(title, {body});
    n.onclick = () => events.push('click ' + title);
    n.onclose = () => events.push('close ' + title);
    window.last = n;
  };
</script>)";

// The bars shown now (or sliding in), newest last.
std::vector<GtkWidget*> bars_of(GtkWindow* window) {
  std::vector<GtkWidget*> bars;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (g_strcmp0(gtk_widget_get_name(widget), webshell::NotificationBars::kBarName) == 0 && gtk_widget_get_visible(widget))
      bars.push_back(widget);
    if (GTK_IS_CONTAINER(widget))
      gtk_container_forall(
          GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer data) { (*static_cast<decltype(walk)*>(data))(child); },
          &walk);
  };
  walk(GTK_WIDGET(window));
  return bars;
}

std::string texts_in(GtkWidget* root) {
  std::string found;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) found += std::string(found.empty() ? "" : "\n") + gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_CONTAINER(widget))
      gtk_container_forall(
          GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer data) { (*static_cast<decltype(walk)*>(data))(child); },
          &walk);
  };
  walk(root);
  return found;
}

Json page_events(e2e::TestApp& app) { return js(app.view(), "return window.events;"); }

// The session bus of the run has no notification service: what the page shows appears in
// the window, and the click and the dismissal reach the page.
TEST(NotificationBar, WithoutAServiceTheNotificationShowsInTheWindow) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", kNotifyingPage);
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
  ASSERT_TRUE(allow_notifications(app));
  GtkWidget* view = GTK_WIDGET(app.view());
  const int full = gtk_widget_get_allocated_height(view);

  js(app.view(), "notify('Collection due', 'Route 7 at 14:00 — مسیر ۷ ساعت ۱۴'); return null;");
  std::vector<GtkWidget*> bars;
  ASSERT_TRUE(e2e::wait_until([&] { return (bars = bars_of(app.window())).size() == 1; }));
  EXPECT_EQ(texts_in(bars[0]), "Collection due\nRoute 7 at 14:00 — مسیر ۷ ساعت ۱۴");
  EXPECT_TRUE(e2e::wait_until([&] { return gtk_widget_get_allocated_height(view) < full; }))
      << "the bar takes its own room above the page";
  screenshot("notification-in-window");

  // A screen reader hears it as a notification and finds its two buttons.
  std::vector<e2e::AccessibleNode> tree;
  e2e::wait_until([&] {
    tree = e2e::accessible_tree();
    return e2e::find_accessible(tree, "notification", "Collection due").has_value();
  }, 20000);
  auto announced = e2e::find_accessible(tree, "notification", "Collection due");
  ASSERT_TRUE(announced.has_value()) << roles_of(tree);
  EXPECT_TRUE(contains(announced->description, "Route 7 at 14:00")) << announced->description;
  EXPECT_TRUE(e2e::find_accessible(tree, "push button", "Collection due").has_value()) << roles_of(tree);
  EXPECT_TRUE(find_named(tree, "push button", "Close").has_value()) << roles_of(tree);

  // Pressing the bar is the notification's click: the page hears it and has the focus.
  gtk_widget_grab_focus(named_widget(bars[0], webshell::NotificationBars::kDismissName));
  gtk_button_clicked(GTK_BUTTON(named_widget(bars[0], webshell::NotificationBars::kOpenName)));
  EXPECT_TRUE(e2e::wait_until([&] { return page_events(app) == Json({"click Collection due", "close Collection due"}); }))
      << page_events(app);
  EXPECT_TRUE(bars_of(app.window()).empty());
  EXPECT_EQ(gtk_window_get_focus(app.window()), view);

  // Its close button dismisses it; the page's own close takes it away too.
  js(app.view(), "events.length = 0; notify('Route changed', 'Street 4 is closed'); return null;");
  ASSERT_TRUE(e2e::wait_until([&] { return (bars = bars_of(app.window())).size() == 1; }));
  gtk_button_clicked(GTK_BUTTON(named_widget(bars[0], webshell::NotificationBars::kDismissName)));
  EXPECT_TRUE(e2e::wait_until([&] { return page_events(app) == Json({"close Route changed"}); })) << page_events(app);
  EXPECT_TRUE(bars_of(app.window()).empty());
  js(app.view(), "events.length = 0; notify('Later', ''); return null;");
  ASSERT_TRUE(e2e::wait_until([&] { return bars_of(app.window()).size() == 1; }));
  js(app.view(), "last.close(); return null;");
  EXPECT_TRUE(e2e::wait_until([&] { return bars_of(app.window()).empty(); }));
}

// From the keyboard: F6 from the page reaches the bar, Enter presses it, Esc dismisses.
TEST(NotificationBar, TheKeyboardReachesPressesAndDismissesIt) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", kNotifyingPage);
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
  ASSERT_TRUE(allow_notifications(app));
  GtkWidget* view = GTK_WIDGET(app.view());
  struct Case {
    guint key;
    const char* heard;
  };
  for (const Case& c : {Case{GDK_KEY_Return, "click Weighing done"}, Case{GDK_KEY_Escape, "close Weighing done"}}) {
    js(app.view(), "events.length = 0; notify('Weighing done', '12 t'); return null;");
    std::vector<GtkWidget*> bars;
    ASSERT_TRUE(e2e::wait_until([&] { return (bars = bars_of(app.window())).size() == 1; }));
    gtk_widget_grab_focus(view);
    ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_F6));
    GtkWidget* focus = gtk_window_get_focus(app.window());
    ASSERT_TRUE(focus && gtk_widget_is_ancestor(focus, bars[0]));
    EXPECT_EQ(focus, named_widget(bars[0], webshell::NotificationBars::kOpenName));
    ASSERT_TRUE(e2e::press_key(app.view(), c.key));
    EXPECT_TRUE(e2e::wait_until([&] { return contains(page_events(app).dump(), c.heard); })) << page_events(app);
    EXPECT_TRUE(e2e::wait_until([&] { return bars_of(app.window()).empty(); }));
    EXPECT_EQ(gtk_window_get_focus(app.window()), view);
  }
}

}  // namespace

namespace {

// A desktop notification service on the run's session bus, on a thread of its own as a
// separate program would be: records the title and body of each notification it is given.
class FakeNotificationService {
 public:
  FakeNotificationService() : thread_([this] { serve(); }) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return ready_state_ != 0; });
    if (ready_state_ < 0) ADD_FAILURE() << "the fake notification service did not get its bus name";
  }
  ~FakeNotificationService() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  FakeNotificationService(const FakeNotificationService&) = delete;
  FakeNotificationService& operator=(const FakeNotificationService&) = delete;

  std::vector<std::string> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
        "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
        "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeNotificationService*>(data);
          if (g_strcmp0(method, "Notify") == 0) {
            const gchar* title = nullptr;
            const gchar* body = nullptr;
            g_variant_get_child(parameters, 3, "&s", &title);
            g_variant_get_child(parameters, 4, "&s", &body);
            {
              std::lock_guard lock(self->mutex_);
              self->shown_.push_back(std::string(title) + " / " + body);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
          } else if (g_strcmp0(method, "GetCapabilities") == 0) {
            const gchar* capabilities[] = {"body", "actions", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
          } else if (g_strcmp0(method, "GetServerInformation") == 0) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
          } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
          }
        },
        nullptr, nullptr, {}};
    guint object = bus ? g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                                            &vtable, this, nullptr, nullptr)
                       : 0;
    if (object) {
      guint name = g_bus_own_name_on_connection(
          bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
          +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeNotificationService*>(data)->ready(1); },
          +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeNotificationService*>(data)->ready(-1); },
          this, nullptr);
      g_main_loop_run(loop_);
      g_bus_unown_name(name);
      g_dbus_connection_unregister_object(bus, object);
    } else {
      ready(-1);
    }
    if (bus) g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    g_main_context_unref(context);
  }
  void ready(int state) {
    std::lock_guard lock(mutex_);
    if (ready_state_ == 0) ready_state_ = state;
    ready_.notify_all();
  }

  GMainLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  int ready_state_ = 0;  // 1: the name is ours; -1: it is not
  std::vector<std::string> shown_;
  std::thread thread_;  // last: starts once the rest is there
};

// With a notification service on the bus, the desktop shows the notification, not the window.
TEST(NotificationBar, WithAServiceTheDesktopShowsTheNotification) {
  FakeNotificationService service;
  e2e::LoopbackServer server;
  server.serve_html("/panel", kNotifyingPage);
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  ASSERT_TRUE(allow_notifications(app));
  js(app.view(), "notify('Collection due', 'Route 7'); return null;");
  EXPECT_TRUE(e2e::wait_until([&] { return !service.shown().empty(); }));
  EXPECT_EQ(service.shown(), std::vector<std::string>{"Collection due / Route 7"});
  EXPECT_TRUE(bars_of(app.window()).empty());
}

}  // namespace
