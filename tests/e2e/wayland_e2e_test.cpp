// The window under a Wayland compositor (mutter, headless). The compositor says nothing of
// whether a window shows; it stops answering the frames of a minimized one, and the page of
// such a window counts as hidden, so that it paints nothing, until the window is back.
#include <gtest/gtest.h>

#include <gdk/gdkwayland.h>

#include <string>

#include "harness.h"
#include "remote_keys.h"

namespace {

// X key symbols of mutter's own shortcuts: Super+H minimizes the focused window, Alt+Tab
// brings the last one back.
constexpr unsigned kSuperL = 0xffeb, kAltL = 0xffe9, kTab = 0xff09, kH = 0x68;

// An animation, as the live panel runs one: the window keeps committing frames. `states`
// lists the page's visibility changes.
const char* const kAnimatedPage =
    "<!doctype html><p>panel</p><script>"
    "window.frames_drawn = 0; window.states = [];"
    "document.addEventListener('visibilitychange', () => states.push(document.visibilityState));"
    "const tick = () => { frames_drawn++; document.querySelector('p').style.opacity = "
    "(frames_drawn % 2) ? 0.9 : 1; requestAnimationFrame(tick); };"
    "requestAnimationFrame(tick);</script>";

TEST(Wayland, AMinimizedWindowsPageIsHiddenAndVisibleAgainOnceTheWindowIsBack) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", kAnimatedPage);
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(app.window())))) << "not on a Wayland display";
  gtk_widget_grab_focus(GTK_WIDGET(app.view()));
  const auto state_becomes = [&](const std::string& wanted) {
    return e2e::run_js(app.view(),
                       "await new Promise(done => {"
                       "  const check = () => { if (document.visibilityState === '" +
                           wanted +
                           "') done(); };"
                           "  document.addEventListener('visibilitychange', check); check(); });"
                           "return document.visibilityState;",
                       nullptr, 20000);
  };
  // A shown window that draws frames all along is not taken for a hidden one.
  ASSERT_TRUE(e2e::wait_for_js(app.view(), "window.frames_drawn > 120", 30000));
  EXPECT_EQ(e2e::js(app.view(), "return [document.visibilityState, states.length];"),
            e2e::Json::parse("[\"visible\", 0]"));

  e2e::RemoteKeys keys;
  ASSERT_TRUE(keys.ok()) << "no remote-desktop session";
  ASSERT_TRUE(keys.chord({kSuperL, kH}));
  auto hidden = state_becomes("hidden");
  ASSERT_TRUE(hidden.ok()) << hidden.error();

  ASSERT_TRUE(keys.chord({kAltL, kTab}));
  auto again = state_becomes("visible");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(e2e::wait_until([&] { return gtk_window_get_focus(app.window()) == GTK_WIDGET(app.view()); }));
  const int frames = e2e::js(app.view(), "return frames_drawn;").get<int>();
  EXPECT_TRUE(e2e::wait_for_js(app.view(), "frames_drawn > " + std::to_string(frames + 30)))
      << "the page does not draw again";
}

// A main loop that stands still for longer than the frames may go unanswered (a long
// handler, a machine woken from sleep) draws no frames either: that is no hidden window.
TEST(Wayland, AMainLoopThatStoodStillDoesNotHideThePage) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", kAnimatedPage);
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  ASSERT_TRUE(e2e::wait_for_js(app.view(), "window.frames_drawn > 60", 30000));
  g_usleep(gulong{1500} * 1000);  // the stall itself, on the window's main loop
  e2e::run_timers_due_within(1500);
  ASSERT_TRUE(e2e::wait_for_js(app.view(), "window.frames_drawn > 120", 30000));
  EXPECT_EQ(e2e::js(app.view(), "return states;"), e2e::Json::array());
}

}  // namespace
