#include <gtest/gtest.h>

#include <iostream>

#include "accessibility.h"
#include "harness.h"

namespace {

void dump(const std::vector<e2e::AccessibleNode>& tree) {
  for (const auto& n : tree) {
    std::cout << n.path << " [" << n.role << "] '" << n.name << "'";
    for (auto& s : n.states) std::cout << " " << s;
    std::cout << "\n";
  }
}

TEST(Explore, Focus) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><title>panel</title><h1>Panel</h1><button>Go</button>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  e2e::wait_until([&] { return gtk_window_is_active(app.window()); }, 5000);
  std::cout << "active " << gtk_window_is_active(app.window()) << " focus " << (gtk_window_get_focus(app.window()) ? G_OBJECT_TYPE_NAME(gtk_window_get_focus(app.window())) : "none") << "\n";
  std::cout << "hasFocus " << e2e::js(app.view(), "return document.hasFocus();") << " active " << e2e::js(app.view(), "return String(document.activeElement && document.activeElement.tagName);") << "\n";
  auto tree = e2e::accessible_tree();
  dump(tree);
  std::cout << e2e::js(app.view(), "const r = document.documentElement; r.tabIndex = -1; r.focus({preventScroll: true}); r.removeAttribute('tabindex'); await new Promise(r => setTimeout(r, 100)); return [String(document.activeElement.tagName), getComputedStyle(r).outlineStyle, document.querySelector(':focus') && document.querySelector(':focus').tagName];") << "\n";
  e2e::run_timers_due_within(300);
  std::cout << "---- after refocus\n";
  tree = e2e::accessible_tree();
  dump(tree);
}

}  // namespace
