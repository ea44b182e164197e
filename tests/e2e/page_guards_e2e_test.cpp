// What a document of the panel's tree can do in the panel's name, in the real web view: a
// document.domain relaxed from another script realm still refuses the panel's calls.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "harness.h"

namespace {

using e2e::js;
using e2e::Json;
using e2e::wait_for_js;

std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

// The panel collects what its frames report.
constexpr const char* kCollector = R"(<!doctype html><script>
  window.reports = [];
  addEventListener('message', e => { if (e.data && e.data.report) window.reports.push(e.data.report); });
</script><body></body>)";

// A refused origin (another port) joins the panel through document.domain and asks the page
// API for an installer start in the panel's name; ?hidden takes the setter of a srcdoc
// frame's first realm, which no script of the shell has seen.
constexpr const char* kJoiningFrame = R"(<!doctype html><body><script>
  const report = r => parent.postMessage({report: r}, '*');
  try {
    if (location.search === '?hidden') {
      const f = document.createElement('iframe'); f.srcdoc = '<p>x</p>'; document.body.appendChild(f);
      Object.getOwnPropertyDescriptor(f.contentWindow.Document.prototype, 'domain').set.call(document, document.domain);
    } else {
      document.domain = document.domain;
    }
    parent.__KORVI_SHELL__.core.invoke('korvi_update_install', {name: 'PanelSetup.deb'})
        .then(value => report({value}), error => report({error}));
  } catch (error) { report({threw: error.name}); }
</script>)";

// The panel relaxes its document.domain to its own host without the setter of its own realm.
struct Relaxation {
  const char* name;
  const char* script;  // run in the panel; `host` is its host
  const char* frame = "/join";
  bool in_closed_shadow_root = false;  // where the joining frame is placed
};
const std::vector<Relaxation> kRelaxations = {
    {"the setter of a same-origin about:blank frame, on the panel's document",
     "const f = document.createElement('iframe'); document.body.appendChild(f);"
     "Object.getOwnPropertyDescriptor(f.contentWindow.Document.prototype, 'domain').set.call(document, host);"},
    {"the about:blank frame's own document, which shares the panel's origin",
     "const f = document.createElement('iframe'); document.body.appendChild(f);"
     "f.contentDocument.domain = host;"},
    {"the setter of a srcdoc frame's first realm, taken before the frame loads",
     "const f = document.createElement('iframe'); f.srcdoc = '<p>x</p>'; document.body.appendChild(f);"
     "Object.getOwnPropertyDescriptor(f.contentWindow.Document.prototype, 'domain').set.call(document, host);"},
    {"both sides through setters no script of the shell has seen",
     "const f = document.createElement('iframe'); f.srcdoc = '<p>x</p>'; document.body.appendChild(f);"
     "Object.getOwnPropertyDescriptor(f.contentWindow.Document.prototype, 'domain').set.call(document, host);",
     "/join?hidden"},
    {"both sides through setters no script of the shell has seen, the frame in a closed shadow root",
     "const f = document.createElement('iframe'); f.srcdoc = '<p>x</p>'; document.body.appendChild(f);"
     "Object.getOwnPropertyDescriptor(f.contentWindow.Document.prototype, 'domain').set.call(document, host);",
     "/join?hidden", true},
};

TEST(PageGuards, ADomainRelaxedFromAnotherRealmRefusesTheFramesCall) {
  e2e::LoopbackServer server;
  e2e::LoopbackServer other_port;
  other_port.serve_html("/join", kJoiningFrame);
  e2e::TestApp app(server);
  bool opened = false;
  for (const Relaxation& relaxation : kRelaxations) {
    SCOPED_TRACE(relaxation.name);
    const std::string path = "/panel/" + std::to_string(&relaxation - kRelaxations.data());
    server.serve_html(path, kCollector);
    if (!opened) {
      ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url(path))).ok());
      opened = true;
    } else {
      webkit_web_view_load_uri(app.view(), server.url(path).c_str());
      ASSERT_TRUE(e2e::wait_for_load(app.view()));
    }
    WebKitWebView* view = app.view();
    const std::size_t before = app.calls().size();
    // Before: the panel's own call goes through.
    EXPECT_EQ(js(view, "return await window.__KORVI_SHELL__.core.invoke('tts_stop');"), Json({{"echo", "tts_stop"}}));
    ASSERT_EQ(app.calls().size(), before + 1);
    js(view,
       std::string("const host = location.hostname;") + relaxation.script +
           "const frame = document.createElement('iframe');"
           "frame.src = " +
           Json(other_port.url(relaxation.frame)).dump() + ";" +
           (relaxation.in_closed_shadow_root ? "const h = document.createElement('div'); document.body.appendChild(h);"
                                               "h.attachShadow({mode: 'closed'}).appendChild(frame);"
                                             : "document.body.appendChild(frame);") +
           "return null;");
    ASSERT_TRUE(wait_for_js(view, "window.reports.length === 1"));
    // The frame reached the page API (the engine joined the two origins) and was refused.
    EXPECT_EQ(js(view, "return window.reports[0];"), Json({{"error", refusal("korvi_update_install")}}));
    // So is the panel itself from then on.
    EXPECT_EQ(js(view, "return await window.__KORVI_SHELL__.core.invoke('tts_stop').then(v => ({v}), e => ({e}));"),
              Json({{"e", refusal("tts_stop")}}));
    EXPECT_EQ(app.calls().size(), before + 1);
  }
}

// Where the shell keeps the answers given to each origin.
std::string choices_file() {
  const char* data = g_getenv("XDG_DATA_HOME");
  if (!data || !*data) g_error("XDG_DATA_HOME is not set; run the tests through run-under-display.sh");
  const std::string dir =
      std::string(data) + "/" +
      korvi::config::build_app_context(korvi::config::product_context_options()).identity.identifier;
  g_mkdir_with_parents(dir.c_str(), 0700);
  return dir + "/permissions.json";
}

// Asks for the state of geolocation, a position and the state again as it loads, and the state again whenever
// the top says so; the answers go to the top.
constexpr const char* kLocatingFrame = R"(<!doctype html><script>
  const state = () => navigator.permissions.query({name: 'geolocation'}).then(s => s.state, e => 'threw ' + e.name);
  (async () => {
    const before = await state();
    const position = await new Promise(r => navigator.geolocation.getCurrentPosition(() => r('position'),
                                                                                     e => r('error ' + e.code)));
    top.postMessage({report: {before, position, state: await state()}}, '*');
  })();
  addEventListener('message', async e => { if (e.data === 'again') top.postMessage({report: {state: await state()}}, '*'); });
</script>)";

// With geolocation remembered for the panel, a frame of another origin inside a closed shadow
// root, delegated geolocation by its element, gets no position and never learns "granted",
// neither while its element delegates nor after the panel took `allow` away.
TEST(PageGuards, AFrameInAClosedShadowRootHoldsNoGrantOfThePanel) {
  e2e::LoopbackServer server;
  server.serve_html("/frame", kLocatingFrame);
  const std::string top_origin = "http://127.0.0.1:" + std::to_string(server.port());
  std::ofstream(choices_file(), std::ios::trunc) << Json({{top_origin + " geolocation", true}}).dump();
  server.serve_html("/panel", std::string(kCollector) + R"(<div id=host></div><script>
    const root = document.getElementById('host').attachShadow({mode: 'closed'});
    root.innerHTML = "<iframe allow='geolocation' src=')" +
                                  server.other_origin_url("/frame") + R"('></iframe>";
    window.takeAllowAway = () => { root.querySelector('iframe').removeAttribute('allow'); };
    window.askAgain = () => { root.querySelector('iframe').contentWindow.postMessage('again', '*'); };
  </script>)");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))).ok());
  WebKitWebView* view = app.view();
  ASSERT_TRUE(wait_for_js(view, "window.reports.length === 1"));
  const Json first = js(view, "return window.reports[0];");
  // The shell tells "prompt"; once a request was refused, the engine itself tells "denied".
  EXPECT_EQ(first["before"], Json("prompt"));
  EXPECT_EQ(first["position"], Json("error 1"));
  EXPECT_NE(first["state"], Json("granted"));
  js(view, "takeAllowAway(); askAgain(); return null;");
  ASSERT_TRUE(wait_for_js(view, "window.reports.length === 2"));
  EXPECT_NE(js(view, "return window.reports[1];")["state"], Json("granted"));
  EXPECT_NE(js(view, "return window.reports[1];")["state"], nullptr);
  EXPECT_TRUE(e2e::shown_windows_named("webshell-permission-prompt").empty());
}

// The page dialog on screen, or null.
GtkWindow* page_dialog() {
  const std::vector<GtkWidget*> shown = e2e::shown_windows_named("webshell-page-dialog");
  return shown.empty() ? nullptr : GTK_WINDOW(shown.back());
}

// Each dialog is named by the document that opened it, and where the shell cannot tell which
// one, as a page inside the panel's host.
TEST(PageGuards, APageDialogNamesTheSiteThatOpenedIt) {
  e2e::LoopbackServer server;
  const std::string frame_site = "localhost:" + std::to_string(server.port());
  server.serve_html("/asking", "<!doctype html><script>setTimeout(() => prompt('Name?', 'x'), 0);</script>");
  server.serve_html("/quiet", "<!doctype html><p>a frame that says nothing</p>");
  struct Case {
    const char* name;
    std::string body;   // of the panel
    std::string named;  // in the title, after the application's name ("inside": a page inside the panel's host)
  };
  const std::vector<Case> cases = {
      {"the panel alone", "<script>setTimeout(() => alert('Saved'), 0);</script>", "127.0.0.1"},
      {"a frame of another origin", "<iframe src='" + server.other_origin_url("/asking") + "'></iframe>", frame_site},
      {"a frame of another origin in a closed shadow root",
       "<div id=h></div><script>document.getElementById('h').attachShadow({mode: 'closed'}).innerHTML = "
       "\"<iframe src='" +
           server.other_origin_url("/asking") + "'></iframe>\";</script>",
       frame_site},
      {"a data: frame", "<iframe src=\"data:text/html,<script>setTimeout(() => alert('hi'), 0)</script>\"></iframe>",
       "inside"},
      {"the panel beside a frame of another origin, through a function no script of ours saw",
       "<iframe src='" + server.other_origin_url("/quiet") +
           "' onload='"
           "const f = document.createElement(\"iframe\"); f.srcdoc = \"x\"; document.body.appendChild(f);"
           "setTimeout(() => f.contentWindow.alert.call(window, \"Saved\"), 0);'></iframe>",
       "inside"},
      {"a blob: document of the panel",
       "<script>location.href = URL.createObjectURL(new Blob([\"<script>setTimeout(() => alert('hi'), 0)<\\/script>\"],"
       " {type: 'text/html'}));</script>",
       "127.0.0.1"},
  };
  e2e::TestApp app(server);
  const std::string inside = e2e::product_texts().format(0, "a page inside %s", {"127.0.0.1"});
  server.serve_html("/blank", "<!doctype html>");
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/blank"))).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/titled/" + std::to_string(&c - cases.data());
    const std::string named = c.named == "inside" ? inside : c.named;
    server.serve_html(path, "<!doctype html><body>" + c.body + "</body>");
    webkit_web_view_load_uri(app.view(), server.url(path).c_str());
    ASSERT_TRUE(e2e::wait_until([] { return page_dialog() != nullptr; }));
    EXPECT_EQ(gtk_window_get_title(page_dialog()), std::string(g_get_application_name()) + " — " + named);
    gtk_dialog_response(GTK_DIALOG(page_dialog()), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(e2e::wait_until([] { return page_dialog() == nullptr; }));
  }
}

// A 200,000-character message wraps and scrolls inside a dialog that fits the screen, with
// its button on screen.
TEST(PageGuards, AHugeAlertKeepsItsButtonsOnScreen) {
  e2e::LoopbackServer server;
  server.serve_html("/panel",
                    "<!doctype html><script>"
                    "setTimeout(() => alert('W'.repeat(100000) + ' ' + 'word '.repeat(20000)), 0);"
                    "</script>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))).ok());
  ASSERT_TRUE(e2e::wait_until([] { return page_dialog() != nullptr; }));
  GtkWindow* dialog = page_dialog();
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_widget_get_mapped(ok) && gtk_widget_get_allocated_width(ok) > 1; }));
  GdkRectangle screen{};
  gdk_monitor_get_workarea(
      gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(GTK_WIDGET(dialog))), &screen);
  int x = 0, y = 0, width = 0, height = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(dialog)), &x, &y);
  width = gtk_widget_get_allocated_width(GTK_WIDGET(dialog));
  height = gtk_widget_get_allocated_height(GTK_WIDGET(dialog));
  EXPECT_LE(width, screen.width);
  EXPECT_LE(height, screen.height);
  int bx = 0, by = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(ok, GTK_WIDGET(dialog), 0, 0, &bx, &by));
  const int left = x + bx, top = y + by;
  EXPECT_GE(left, screen.x);
  EXPECT_GE(top, screen.y);
  EXPECT_LE(left + gtk_widget_get_allocated_width(ok), screen.x + screen.width);
  EXPECT_LE(top + gtk_widget_get_allocated_height(ok), screen.y + screen.height);
  std::cout << "dialog " << width << "x" << height << " at " << x << "," << y << "; OK button at " << left << "," << top
            << "\n";
  gtk_window_activate_default(dialog);
  ASSERT_TRUE(e2e::wait_until([] { return page_dialog() == nullptr; }));
}

// A short message from a page in a narrow window: the dialog is still as wide as its title,
// which the window manager would cut otherwise.
TEST(PageGuards, ADialogIsWideEnoughForItsTitle) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><script>setTimeout(() => alert('ok'), 0);</script>");
  e2e::TestApp app(server);
  gtk_window_resize(app.window(), 480, 360);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))).ok());
  ASSERT_TRUE(e2e::wait_until([] { return page_dialog() != nullptr; }));
  GtkWindow* dialog = page_dialog();
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
  g_autoptr(PangoLayout) layout = gtk_widget_create_pango_layout(GTK_WIDGET(dialog), gtk_window_get_title(dialog));
  int title_width = 0;
  pango_layout_get_pixel_size(layout, &title_width, nullptr);
  EXPECT_GT(gtk_widget_get_allocated_width(GTK_WIDGET(dialog)), title_width) << gtk_window_get_title(dialog);
  gtk_window_activate_default(dialog);
  ASSERT_TRUE(e2e::wait_until([] { return page_dialog() == nullptr; }));
}

}  // namespace
