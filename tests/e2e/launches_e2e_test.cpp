// What a window hands to other programs, in the real web view with real clicks and key
// presses: each press lets at most one address leave, none after the engine's activation
// ends; links the user clicks to other sites go to the default browser while the page's own
// navigations stay; and a launch that fails says so in the window.
#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "harness.h"
#include "test_files.h"
#include "shell/browser/downloads/downloads_area.h"
#include "shell/browser/window/status_overlay.h"
#include "shell/browser/navigation/user_activation.h"

namespace {

using e2e::contains;
using e2e::env_dir;
using e2e::js;
using e2e::Json;
using e2e::lines_of;
using e2e::named_widget;
using e2e::read_text;
using e2e::wait_for_js;
using e2e::write_text;

// Set in the environment of a run of this program in a desktop where nothing opens mail
// links or folders and the program for text files does not start.
constexpr const char* kBareDesktop = "KORVI_E2E_BARE_DESKTOP";

// Fake programs for web addresses and for mail and phone links, set up as the desktop's
// defaults in the private XDG directories before GIO first looks at them. Each records the
// addresses it was started with, one a line.
struct Desktop {
  std::string browser_record;
  std::string handler_record;
  std::string downloads;

  std::vector<std::string> opened() const { return lines_of(read_text(browser_record)); }
  std::vector<std::string> handled() const { return lines_of(read_text(handler_record)); }
  std::size_t launches() const { return opened().size() + handled().size(); }
  void forget() const {
    write_text(browser_record, "");
    write_text(handler_record, "");
  }
};

Desktop& desktop() {
  static Desktop instance;
  return instance;
}

std::string recorder(const std::string& path, const std::string& record) {
  write_text(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n");
  g_chmod(path.c_str(), 0755);
  return path;
}

class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string tmp = env_dir("TMPDIR");
    const std::string data = env_dir("XDG_DATA_HOME");
    const std::string config = env_dir("XDG_CONFIG_HOME");
    Desktop& d = desktop();
    d.browser_record = tmp + "/browser-record.txt";
    d.handler_record = tmp + "/handler-record.txt";
    d.downloads = tmp + "/downloads";
    d.forget();
    write_text(config + "/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + d.downloads + "\"\n");
    g_reload_user_special_dirs_cache();
    if (g_getenv(kBareDesktop)) {
      // A program for text files that needs a terminal, in a desktop with none on its PATH.
      const std::string viewer = recorder(tmp + "/fake-viewer", d.handler_record);
      write_text(data + "/applications/webshell-test-viewer.desktop",
                 "[Desktop Entry]\nType=Application\nName=Test viewer\nExec='" + viewer +
                     "' %u\nTerminal=true\nMimeType=text/plain;\nNoDisplay=true\n");
      write_text(config + "/mimeapps.list", "[Default Applications]\ntext/plain=webshell-test-viewer.desktop\n");
      return;
    }
    const std::string browser = recorder(tmp + "/fake-browser", d.browser_record);
    const std::string handler = recorder(tmp + "/fake-handler", d.handler_record);
    write_text(data + "/applications/webshell-test-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Test browser\nExec='" + browser +
                   "' %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    write_text(data + "/applications/webshell-test-handler.desktop",
               "[Desktop Entry]\nType=Application\nName=Test handler\nExec='" + handler +
                   "' %u\nMimeType=x-scheme-handler/mailto;x-scheme-handler/tel;\nNoDisplay=true\n");
    write_text(config + "/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=webshell-test-browser.desktop\n"
               "x-scheme-handler/https=webshell-test-browser.desktop\n"
               "x-scheme-handler/mailto=webshell-test-handler.desktop\n"
               "x-scheme-handler/tel=webshell-test-handler.desktop\n");
  }
};

[[maybe_unused]] const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// A press and release of the first mouse button in the middle of the view, delivered as GDK
// hands events to GTK: the engine and the window both see a real click.
void click_view(WebKitWebView* view) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(surface));
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = 1;
    event->button.x = gtk_widget_get_allocated_width(GTK_WIDGET(view)) / 2.0;
    event->button.y = gtk_widget_get_allocated_height(GTK_WIDGET(view)) / 2.0;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// A press and release of Shift in the view with the time stamps a display server gives, each
// press its own.
void press_shift(WebKitWebView* view) {
  static guint32 last = 0;
  const guint32 now = std::max(last + 1, guint32(g_get_monotonic_time() / 1000));
  last = now;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDisplay* display = gdk_window_get_display(surface);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Shift_L, &keys, &count));
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(surface));
    event->key.time = now;
    event->key.keyval = GDK_KEY_Shift_L;
    event->key.hardware_keycode = guint16(keys[0].keycode);
    event->key.group = guint8(keys[0].group);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// Two clicks in quick succession in the middle of the view, as GDK queues them: each press,
// and GTK's double-click event after the second. `between` runs after the first click.
void double_click_view(WebKitWebView* view, const std::function<void()>& between) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  const guint32 start = guint32(g_get_monotonic_time() / 1000);
  guint32 step = 0;
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE, GDK_NOTHING, GDK_BUTTON_PRESS, GDK_2BUTTON_PRESS,
                            GDK_BUTTON_RELEASE}) {
    if (type == GDK_NOTHING) {
      between();
      continue;
    }
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(surface));
    // Within the double-click time, whatever `between` took.
    event->button.time = start + 20 * step++;
    event->button.button = 1;
    event->button.x = gtk_widget_get_allocated_width(GTK_WIDGET(view)) / 2.0;
    event->button.y = gtk_widget_get_allocated_height(GTK_WIDGET(view)) / 2.0;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    // Queued as the display's events are: the engine looks ahead for the double-click event.
    gdk_event_put(event);
    gdk_event_free(event);
  }
}

// Opens `path` of `server` and waits until the page has been laid out, so that a click lands.
bool open_page(e2e::TestApp& app, const e2e::LoopbackServer& server, const std::string& path) {
  if (!app.open(webshell::PageLocation::remote(server.url(path)))) return false;
  return wait_for_js(app.view(), "document.readyState === 'complete'") &&
         js(app.view(), "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return true;") ==
             Json(true);
}

// The page's button fills the view; what a click on it does depends on `window.mode`.
const char* kLauncherPage = R"html(<!doctype html><meta charset=utf-8>
  <style>body{margin:0} button{display:block;width:100vw;height:100vh}</style>
  <button id=go>go</button>
  <script>
    window.mode = 'none';
    const mailto = n => { const a = document.createElement('a'); a.href = 'mailto:m' + n + '@example.invalid';
                          document.body.append(a); a.click(); };
    // A key press the page leaves alone comes back to the window once more from the engine.
    document.onkeydown = () => { if (window.mode === 'keys') window.open('https://other.example/key-down'); };
    document.onkeyup = () => {
      if (window.mode !== 'keys') return;
      window.open('https://other.example/key-up'); mailto('key-up'); window.keysDone = true;
    };
    window.clicks = 0;
    document.getElementById('go').ondblclick = () => {
      if (window.mode === 'double') { window.open('https://other.example/double-click'); window.doubleDone = true; }
    };
    document.getElementById('go').onclick = () => {
      ++window.clicks;
      if (window.mode === 'burst') {
        for (let n = 0; n < 20; ++n) { mailto(n); window.open('https://other.example/w' + n); }
        setTimeout(() => { window.open('https://other.example/half-a-second'); mailto('timer');
                           window.timerDone = true; }, 500);
      } else if (window.mode === 'late') {
        setTimeout(() => { window.open('https://other.example/late'); mailto('late'); window.lateDone = true; },
                   window.late);
      } else if (window.mode === 'double') {
        window.open('https://other.example/click-' + window.clicks);
      } else if (window.mode === 'last') {
        window.open(window.last);
      }
    };
  </script>)html";

// One more real click that opens `address`, waited for: the decisions about everything the
// page asked for before it have been taken by then.
void open_last(WebKitWebView* view, const std::string& address) {
  js(view, "window.mode = 'last'; window.last = '" + address + "'; return null;");
  click_view(view);
  EXPECT_TRUE(e2e::wait_until([&] {
    const std::vector<std::string> opened = desktop().opened();
    return std::find(opened.begin(), opened.end(), address) != opened.end();
  })) << read_text(desktop().browser_record);
}

// The same after a key press, from any page: the page opens `address` with a window of its own.
void open_last_by_key(WebKitWebView* view, const std::string& address) {
  press_shift(view);
  js(view, "window.open('" + address + "'); return null;");
  EXPECT_TRUE(e2e::wait_until([&] {
    const std::vector<std::string> opened = desktop().opened();
    return std::find(opened.begin(), opened.end(), address) != opened.end();
  })) << read_text(desktop().browser_record);
}

TEST(OneAction, OneClickWithTwentyMailLinksAndTwentyWindowsLaunchesOneProgram) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", kLauncherPage);
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(open_page(app, server, "/panel"));
  WebKitWebView* view = app.view();

  js(view, "window.mode = 'burst'; return null;");
  click_view(view);
  ASSERT_TRUE(e2e::wait_until([] { return desktop().launches() >= 1; }));
  // A timer half a second after the click finds the click spent.
  ASSERT_TRUE(wait_for_js(view, "window.timerDone === true"));
  open_last(view, "https://other.example/last");

  std::vector<std::string> launched = desktop().opened();
  const std::vector<std::string> handled = desktop().handled();
  launched.insert(launched.end(), handled.begin(), handled.end());
  std::sort(launched.begin(), launched.end());
  // The first thing the click asked for, and the last click's own.
  EXPECT_EQ(launched, (std::vector<std::string>{"https://other.example/last", "mailto:m0@example.invalid"}))
      << read_text(desktop().browser_record) << read_text(desktop().handler_record);
  EXPECT_EQ(js(view, "return location.pathname;"), "/panel");
}

TEST(OneAction, OneKeyPressLaunchesOneProgram) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", kLauncherPage);
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(open_page(app, server, "/panel"));
  WebKitWebView* view = app.view();
  gtk_widget_grab_focus(GTK_WIDGET(view));

  js(view, "window.mode = 'keys'; return null;");
  press_shift(view);
  ASSERT_TRUE(wait_for_js(view, "window.keysDone === true"));
  js(view, "window.mode = 'none'; return null;");
  open_last(view, "https://other.example/last");
  EXPECT_EQ(desktop().opened(), (std::vector<std::string>{"https://other.example/key-down", "https://other.example/last"}));
  EXPECT_EQ(desktop().handled(), std::vector<std::string>{});
}

// Two presses, two launches at most: the double click that GTK and the engine make of them
// is none.
TEST(OneAction, ADoubleClickLaunchesOnceForEachPress) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", kLauncherPage);
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(open_page(app, server, "/panel"));
  WebKitWebView* view = app.view();

  js(view, "window.mode = 'double'; return null;");
  double_click_view(view, [] { ASSERT_TRUE(e2e::wait_until([] { return !desktop().opened().empty(); })); });
  ASSERT_TRUE(wait_for_js(view, "window.doubleDone === true"));
  open_last(view, "https://other.example/last");
  std::vector<std::string> opened = desktop().opened();
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://other.example/click-1", "https://other.example/click-2",
                                              "https://other.example/last"}));
}

TEST(OneAction, NothingLaunchesFromATimerAfterTheActivationWindow) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", kLauncherPage);
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(open_page(app, server, "/panel"));
  WebKitWebView* view = app.view();
  // A quarter of a second after the window in which a click counts.
  const int late_ms = int(webshell::kUserActionSeconds * 1000) + 250;
  js(view, "window.mode = 'late'; window.late = " + std::to_string(late_ms) + "; return null;");
  click_view(view);
  ASSERT_TRUE(wait_for_js(view, "window.lateDone === true", 30000));
  open_last(view, "https://other.example/last");
  EXPECT_EQ(desktop().opened(), std::vector<std::string>{"https://other.example/last"});
  EXPECT_EQ(desktop().handled(), std::vector<std::string>{});
}

// Pages whose one element fills the view, so that a click anywhere lands on it.
std::string filling(const std::string& element) {
  return "<!doctype html><meta charset=utf-8><style>body{margin:0} a,button{display:block;width:100vw;"
         "height:100vh}</style>" +
         element;
}

TEST(OutsideLinks, AClickedLinkToAnotherSiteOpensInTheBrowserOnceAndThePanelStays) {
  e2e::LoopbackServer server;
  const std::string elsewhere = server.other_origin_url("/elsewhere");
  server.serve_html("/panel", filling("<a id=out href='" + elsewhere + "'>elsewhere</a>"));
  server.serve_html("/elsewhere", "<!doctype html><p id=elsewhere>elsewhere</p>");
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(open_page(app, server, "/panel"));
  WebKitWebView* view = app.view();
  js(view, "window.marker = 'still here'; return null;");

  click_view(view);
  ASSERT_TRUE(e2e::wait_until([] { return !desktop().opened().empty(); }));
  // Chosen with the keyboard as well.
  js(view, "document.getElementById('out').focus(); return null;");
  gtk_widget_grab_focus(GTK_WIDGET(view));
  ASSERT_TRUE(e2e::press_key(view, GDK_KEY_Return));
  ASSERT_TRUE(e2e::wait_until([] { return desktop().opened().size() >= 2; }));
  EXPECT_EQ(desktop().opened(), (std::vector<std::string>{elsewhere, elsewhere}));
  EXPECT_EQ(js(view, "return [location.href, window.marker];"), Json({server.url("/panel"), "still here"}));
  EXPECT_EQ(webkit_web_view_get_uri(view), server.url("/panel"));
  EXPECT_EQ(server.hits("/elsewhere"), 0);
}

// The page's own navigations to another site stay in the window, the user's clicks on links
// within the application too; none of them reaches the browser.
TEST(OutsideLinks, RedirectsFormPostsScriptsAndTheApplicationsOwnLinksStayInTheWindow) {
  e2e::LoopbackServer server;
  e2e::LoopbackServer::Page hop;
  hop.status = 302;
  hop.headers["Location"] = server.other_origin_url("/landed");
  server.serve("/hop", hop);
  server.serve_html("/landed", "<!doctype html><p id=landed>landed</p>");
  server.serve_html("/inside", "<!doctype html><p id=landed>inside</p>");
  struct Case {
    const char* name;
    std::string element;
    std::string lands;  // the window's address afterwards
  };
  const std::vector<Case> cases{
      {"a link within the application", "<a href='/inside'>inside</a>", server.url("/inside")},
      {"a link that is redirected to another site", "<a href='/hop'>hop</a>", server.other_origin_url("/landed")},
      {"a form posted to another site",
       "<form method=post action='" + server.other_origin_url("/landed") + "'><button>post</button></form>",
       server.other_origin_url("/landed")},
      {"the page's script", "<button onclick=\"location.href = '" + server.other_origin_url("/landed") + "'\">go</button>",
       server.other_origin_url("/landed")},
  };
  for (const Case& c : cases) {
    server.serve_html("/panel", filling(c.element));
    desktop().forget();
    e2e::TestApp app(server);
    ASSERT_TRUE(open_page(app, server, "/panel")) << c.name;
    click_view(app.view());
    EXPECT_TRUE(wait_for_js(app.view(), "document.getElementById('landed') !== null")) << c.name;
    EXPECT_EQ(webkit_web_view_get_uri(app.view()), c.lands) << c.name;
    open_last_by_key(app.view(), "https://other.example/after");
    EXPECT_EQ(desktop().opened(), std::vector<std::string>{"https://other.example/after"}) << c.name;
  }
}

// The status strip's label when it shows, or null.
GtkWidget* shown_notice(GtkWindow* window) {
  GtkWidget* found = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (found) return;
    if (GTK_IS_LABEL(widget) && g_strcmp0(gtk_widget_get_name(widget), webshell::StatusOverlay::kLabelName) == 0) {
      GtkWidget* revealer = gtk_widget_get_ancestor(widget, GTK_TYPE_REVEALER);
      if (revealer && gtk_revealer_get_reveal_child(GTK_REVEALER(revealer)) && gtk_widget_is_visible(widget))
        found = widget;
    }
    if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* at = children; at; at = at->next) walk(GTK_WIDGET(at->data));
      g_list_free(children);
    }
  };
  walk(GTK_WIDGET(window));
  return found;
}

// Waits until the strip shows `msgid` filled with `argument`, in every language of the window.
bool notice_says(GtkWindow* window, const char* msgid, const std::string& argument) {
  const webshell::UiTexts& texts = e2e::product_texts();
  return e2e::wait_until([&] {
    GtkWidget* label = shown_notice(window);
    if (!label) return false;
    const std::string shown = gtk_label_get_text(GTK_LABEL(label));
    for (std::size_t i = 0; i < texts.count(); ++i)
      if (!contains(shown, texts.format(i, msgid, {argument}))) return false;
    return true;
  });
}

// A key press that works one of the window's own controls is spent on it: the page cannot
// use the same press to hand an address over.
TEST(OneAction, TheWindowsOwnControlsSpendThePressBehindThem) {
  e2e::LoopbackServer server;
  e2e::LoopbackServer::Page notes;
  notes.body = "plain words\n";
  notes.content_type = "text/plain";
  notes.headers["Content-Disposition"] = "attachment; filename=\"spent.txt\"";
  server.serve("/files/spent.txt", notes);
  server.serve_html("/offer", "<!doctype html><a id=notes href='/files/spent.txt'>notes</a>");
  g_unlink((desktop().downloads + "/spent.txt").c_str());
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(open_page(app, server, "/offer"));
  ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_Shift_L));
  js(app.view(), "document.getElementById('notes').click(); return null;");
  GtkWidget* show = nullptr;
  ASSERT_TRUE(e2e::wait_until([&] { return (show = named_widget(GTK_WIDGET(app.window()), webshell::DownloadsArea::kShowName)); }));

  press_shift(app.view());
  gtk_button_clicked(GTK_BUTTON(show));
  js(app.view(), "window.open('https://other.example/on-a-spent-press'); return null;");
  open_last_by_key(app.view(), "https://other.example/last");
  EXPECT_EQ(desktop().opened(), std::vector<std::string>{"https://other.example/last"});
}

// Runs in the desktop that FailedLaunches.AreToldInTheWindow starts this program in.
TEST(FailedLaunches, InABareDesktop) {
  if (!g_getenv(kBareDesktop)) GTEST_SKIP() << "runs in a desktop of its own";
  g_autoptr(GAppInfo) mail = g_app_info_get_default_for_uri_scheme("mailto");
  ASSERT_FALSE(mail) << "mail links open in " << g_app_info_get_id(mail);
  e2e::LoopbackServer server;
  server.serve_html("/panel", filling("<a href='mailto:someone@example.invalid'>mail</a>"));
  e2e::LoopbackServer::Page notes;
  notes.body = "plain words\n";
  notes.content_type = "text/plain";
  notes.headers["Content-Disposition"] = "attachment; filename=\"notes.txt\"";
  server.serve("/files/notes.txt", notes);
  server.serve_html("/offer", "<!doctype html><a id=notes href='/files/notes.txt'>notes</a>");
  e2e::TestApp app(server);
  ASSERT_TRUE(open_page(app, server, "/panel"));

  click_view(app.view());
  ASSERT_TRUE(notice_says(app.window(), N_("No application is set up to open %s links."), "mailto:"))
      << (shown_notice(app.window()) ? gtk_label_get_text(GTK_LABEL(shown_notice(app.window()))) : "no notice");
  EXPECT_EQ(webkit_web_view_get_uri(app.view()), server.url("/panel"));

  webkit_web_view_load_uri(app.view(), server.url("/offer").c_str());
  ASSERT_TRUE(e2e::wait_for_load(app.view()));
  ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_Shift_L));
  js(app.view(), "document.getElementById('notes').click(); return null;");
  GtkWidget* open = nullptr;
  ASSERT_TRUE(e2e::wait_until([&] { return (open = named_widget(GTK_WIDGET(app.window()), webshell::DownloadsArea::kOpenName)); }));
  gtk_button_clicked(GTK_BUTTON(open));
  EXPECT_TRUE(notice_says(app.window(), N_("The application for %s could not be started."), "notes.txt"));
  EXPECT_EQ(desktop().handled(), std::vector<std::string>{});

  // No file manager answers on the test's bus, and nothing opens folders.
  gtk_button_clicked(GTK_BUTTON(named_widget(GTK_WIDGET(app.window()), webshell::DownloadsArea::kShowName)));
  EXPECT_TRUE(notice_says(app.window(), N_("No file manager is set up to show the folder %s."), desktop().downloads));
}

TEST(FailedLaunches, AreToldInTheWindow) {
  if (g_getenv(kBareDesktop)) GTEST_SKIP() << "the bare desktop is this one";
  // The same screen and session bus, with data and settings of its own.
  const std::string home = env_dir("TMPDIR") + "/bare";
  for (const char* dir : {"/data", "/config", "/tmp", "/bin"}) g_mkdir_with_parents((home + dir).c_str(), 0700);
  const std::string results = home + "/results.json";
  g_unlink(results.c_str());
  g_autofree gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_TRUE(self);
  e2e::ChildProcess run({self, "--gtest_filter=FailedLaunches.InABareDesktop", "--gtest_output=json:" + results},
                        {{"XDG_DATA_HOME", home + "/data"},
                         {"XDG_CONFIG_HOME", home + "/config"},
                         {"TMPDIR", home + "/tmp"},
                         {"PATH", home + "/bin"},
                         {kBareDesktop, "1"}});
  const std::optional<e2e::ExitStatus> status = run.wait(120000);
  ASSERT_TRUE(status && status->exited) << run.standard_error();
  EXPECT_EQ(status->code, 0) << run.standard_error();
  const Json report = Json::parse(read_text(results), nullptr, false);
  ASSERT_TRUE(report.is_object()) << read_text(results);
  EXPECT_EQ(report.value("tests", 0), 1);
  EXPECT_EQ(report.value("failures", -1), 0);
  EXPECT_EQ(report["testsuites"][0]["testsuite"][0].value("result", ""), "COMPLETED");
}

}  // namespace
