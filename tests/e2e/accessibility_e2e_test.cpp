// The shell's own controls as a screen reader finds them: read over the accessibility bus by
// a separate process, never through the toolkit's widgets.
#include <gtest/gtest.h>

#include "accessibility.h"
#include "child_process.h"
#include "harness.h"

namespace {

TEST(AccessibilityTree, ShowsTheWindowByItsTitle) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><title>panel</title><h1>Panel</h1><button>Go</button>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  gtk_window_set_title(app.window(), "Panel window");
  auto tree = e2e::accessible_tree();
  auto frame = e2e::find_accessible(tree, "frame", "Panel window");
  ASSERT_TRUE(frame.has_value()) << "no window in a tree of " << tree.size() << " nodes";
  // The page's own content is part of the same tree.
  EXPECT_TRUE(e2e::find_accessible(tree, "push button", "Go").has_value());
}

}  // namespace

// The program as built, started from the build tree as the README's run command starts it:
// it finds the catalogs built beside it, so a failed load shows its page in Persian.
TEST(BuiltProgram, ShowsItsErrorPageInPersianFromTheBuildTreeAndLogsTheFailure) {
  // A port nothing listens on: the load is refused at once.
  int closed_port = 0;
  {
    e2e::LoopbackServer gone;
    closed_port = gone.port();
  }
  const std::string panel = "http://127.0.0.1:" + std::to_string(closed_port) + "/panel?session=secret-token";
  e2e::ChildProcess program({KORVI_E2E_APP}, {{"KORVI_E2E_PANEL_URL", panel}, {"LANG", "fa_IR.UTF-8"}});
  const std::string persian_title = "صفحه بارگذاری نشد";  // "The page could not be loaded"
  bool seen = false;
  std::vector<e2e::AccessibleNode> tree;
  e2e::wait_until(
      [&] {
        tree = e2e::accessible_tree_of(program.pid());
        for (const auto& node : tree)
          if (node.name.find(persian_title) != std::string::npos) seen = true;
        return seen;
      },
      30000);
  EXPECT_TRUE(seen) << "no Persian error page in a tree of " << tree.size() << " nodes; " << program.standard_error();
  const std::string log = program.standard_error();
  EXPECT_EQ(log.find("no texts in language"), std::string::npos) << log;
  // The failure is in the log for support, with its kind and host and nothing of the address.
  EXPECT_NE(log.find("a load failed: connection refused, host 127.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret-token"), std::string::npos) << log;
}
