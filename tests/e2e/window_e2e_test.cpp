// What a user sees of the panel window, in the real web view under a real window manager.
#include <gtest/gtest.h>

#include "app/setup_main_window.h"
#include "config/app_context.h"
#include "harness.h"

// Xlib last: its macros (None, Status) clash with C++ names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace {

using e2e::Json;

// The head script records the types at the moment it runs. If the API came later, reading `core`
// of undefined would throw, `seen` would stay unset and the comparison would fail.
TEST(PageApiAndScripts, PageApiExistsBeforeTheFirstPageScript) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><html><head><script>window.seen = typeof window.__KORVI_SHELL__ + "
                              "'/' + typeof window.__KORVI_SHELL__.core.invoke;</script></head><body></body></html>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  auto seen = e2e::run_js(app.view(), "return window.seen;");
  ASSERT_TRUE(seen.ok()) << seen.error();
  EXPECT_EQ(seen.value(), "object/function");
}

// The init script counts its runs on `window`, which is new for each document. A 1 therefore means
// exactly one run in that document; a 2 would mean it was injected twice. `seenInit` copies the
// counter from the page's first script, so it also shows that the init script ran before it.
TEST(PageApiAndScripts, InitScriptRunsInEveryTopDocumentAndNoInnerFrame) {
  e2e::LoopbackServer server;
  server.serve_html("/frame", "<!doctype html><p>inner</p>");
  server.serve_html("/panel", "<!doctype html><script>window.seenInit = window.__initRuns;</script>"
                              "<iframe id=f src='/frame'></iframe>");
  server.serve_html("/other", "<!doctype html><p>other page</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel")), "main",
                       {"window.__initRuns = (window.__initRuns || 0) + 1;"}));
  // A frame that has finished loading fires no further load event, so its readyState is checked
  // before waiting for onload. The last two values look inside the frame, which is of the same
  // origin and so readable: neither the counter nor the page API may be there.
  const std::string probe =
      "await new Promise(r => { const f = document.getElementById('f');"
      "  if (f.contentDocument && f.contentDocument.readyState === 'complete') r(); else f.onload = r; });"
      "return [window.seenInit, document.getElementById('f').contentWindow.__initRuns === undefined,"
      "        typeof document.getElementById('f').contentWindow.__KORVI_SHELL__];";
  auto first = e2e::run_js(app.view(), probe);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), Json::parse(R"([1, true, "undefined"])"));

  webkit_web_view_reload(app.view());
  // The probe expects the same values before and after the reload, so without this wait it could
  // run in the old document and pass without testing anything.
  ASSERT_TRUE(e2e::wait_for_load(app.view()));
  auto reloaded = e2e::run_js(app.view(), probe);
  ASSERT_TRUE(reloaded.ok()) << reloaded.error();
  EXPECT_EQ(reloaded.value(), Json::parse(R"([1, true, "undefined"])"));

  // This page has no script of its own, so a counter of 1 can only come from the init script
  // running again after the navigation.
  webkit_web_view_load_uri(app.view(), server.url("/other").c_str());
  ASSERT_TRUE(e2e::wait_for_load(app.view()));
  auto navigated = e2e::run_js(app.view(), "return window.__initRuns;");
  ASSERT_TRUE(navigated.ok());
  EXPECT_EQ(navigated.value(), 1);
}

// The page fetches its own address because the response headers cannot be read from the DOM. The
// null in the expected list is the missing content-security-policy header, and the final false
// says that Object.prototype is not frozen.
TEST(PlaceholderPage, IsBlankAndServedWithoutPolicy) {
  e2e::LoopbackServer server;
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::local("index.html")));
  EXPECT_STREQ(webkit_web_view_get_uri(app.view()), "app://localhost/index.html");
  auto page = e2e::run_js(app.view(),
                          "const r = await fetch(location.href);"
                          "return [document.title, document.body.children.length, document.doctype !== null,"
                          "        r.status, r.headers.get('content-security-policy'), r.headers.get('content-type'),"
                          "        Object.isFrozen(Object.prototype)];");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page.value(), Json::parse(R"(["", 0, true, 200, null, "text/html", false])"));
}

// The product's own set-up step, on the local page.
class MainWindow : public ::testing::Test {
 protected:
  // The window manager maximizes the window in its own time, so the set-up ends only once that has
  // happened; every test of this fixture starts from a maximized window.
  void SetUp() override {
    webshell::AppBuilder builder;
    builder.setup([](webshell::App& app) {
      return korvi::app::setup_main_window(app, {"", "پسماند و بازیافت"});
    });
    auto built = builder.build(korvi::config::build_app_context(korvi::config::product_context_options()));
    ASSERT_TRUE(built.ok());
    runtime_ = built.value();
    window_ = static_cast<GtkWindow*>(runtime_->gtk_window("main"));
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_maximized(window_); }));
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when an assertion in SetUp failed, and runtime_ is still null
    // if the build was what failed.
    if (runtime_) runtime_->shutdown();
  }
  std::shared_ptr<webshell::Runtime> runtime_;
  GtkWindow* window_ = nullptr;
};

TEST_F(MainWindow, HasTheTitleIconAndSizeLimits) {
  EXPECT_STREQ(gtk_window_get_title(window_), "پسماند و بازیافت");
  GdkPixbuf* icon = gtk_window_get_icon(window_);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));

  // What the window manager is told: the size hints on the X window.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  XSizeHints hints{};
  long supplied = 0;
  // This reads the property back from the X server, so it checks what the window manager can see
  // and not what GTK was asked for. `flags` tells which fields were set, so PMinSize has to be
  // checked before the minimum sizes mean anything.
  ASSERT_TRUE(XGetWMNormalHints(display, GDK_WINDOW_XID(gdk_window), &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 480);
  EXPECT_EQ(hints.min_height, 360);

  // A maximized window keeps the size the window manager gave it, so the normal size and the lower
  // limit can only be seen after this.
  gtk_window_unmaximize(window_);
  ASSERT_TRUE(e2e::wait_until([&] { return !gtk_window_is_maximized(window_); }));
  int width = 0, height = 0;
  // The normal size has to be reached before the next resize is asked for; otherwise the end of
  // the unmaximizing could still change the size after it.
  ASSERT_TRUE(e2e::wait_until([&] {
    gtk_window_get_size(window_, &width, &height);
    return width == 1280 && height == 800;
  }));
  // The window manager answers the request with the smallest size the hints allow; a window
  // without them would end up at 100 x 100, and the wait would run out.
  gtk_window_resize(window_, 100, 100);
  // The result of this wait is left unused on purpose: the size is read again below, so a failure
  // prints the width and height the window really had.
  e2e::wait_until([&] {
    gtk_window_get_size(window_, &width, &height);
    return width == 480 && height == 360;
  });
  gtk_window_get_size(window_, &width, &height);
  EXPECT_EQ(width, 480);
  EXPECT_EQ(height, 360);
}

// The close request is handled by the main loop, so the exit status appears only after some
// iterations. Comparing the optional with 0 fails for an empty value as well as for another
// status.
TEST_F(MainWindow, ClosingTheLastWindowEndsTheLoopWithStatusZero) {
  gtk_window_close(window_);
  EXPECT_TRUE(e2e::wait_until([&] { return runtime_->requested_exit().has_value(); }));
  EXPECT_EQ(runtime_->requested_exit(), 0);
}

// A window other windows cover completely shows nothing: its page counts as hidden, as when
// minimized, so it paints nothing; once the window shows again, the page is visible again
// and the view has the keyboard focus it had.
TEST(CoveredWindow, PageIsHiddenWhileAnotherWindowCoversItAndVisibleAgainAfter) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><p>panel</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  gtk_widget_grab_focus(GTK_WIDGET(app.view()));
  // Checks once right after adding the listener, so a change that came before the script ran is
  // not missed. It relies on the event and not on animation frames, which a hidden page does not
  // get.
  const auto state_becomes = [&](const std::string& wanted) {
    return e2e::run_js(app.view(), "await new Promise(done => {"
                                   "  const check = () => { if (document.visibilityState === '" + wanted + "') done(); };"
                                   "  document.addEventListener('visibilitychange', check); check(); });"
                                   "return document.visibilityState;");
  };
  auto shown = state_becomes("visible");
  ASSERT_TRUE(shown.ok()) << shown.error();

  GtkWidget* cover = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Asked for before the window is shown, so that it comes up at full screen size; a smaller one
  // would leave part of the panel uncovered and the page visible.
  gtk_window_fullscreen(GTK_WINDOW(cover));
  gtk_widget_show(cover);
  auto hidden = state_becomes("hidden");
  // Not an ASSERT: the test must go on to destroy the cover even when the page was not hidden, or
  // the cover would stay over the windows of later tests.
  EXPECT_TRUE(hidden.ok()) << hidden.error();

  gtk_widget_destroy(cover);
  auto again = state_becomes("visible");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(gtk_window_get_focus(app.window()), GTK_WIDGET(app.view()));
  // Reading the text back shows that the page still runs scripts and has kept its content after
  // being hidden.
  auto answers = e2e::run_js(app.view(), "return document.querySelector('p').textContent;");
  ASSERT_TRUE(answers.ok()) << answers.error();
  EXPECT_EQ(answers.value(), "panel");
}

}  // namespace
