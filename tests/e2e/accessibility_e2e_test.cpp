// The shell's own controls as a screen reader finds them: read over the accessibility bus by
// a separate process, never through the toolkit's widgets.
#include <gtest/gtest.h>

#include "accessibility.h"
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
