// The window as a screen reader sees it: the accessibility tree of this process, read over
// the accessibility bus by a separate reader (atspi-tree.py) while the main loop keeps
// answering its questions. Needs a test registered with ACCESSIBILITY (the run then has an
// accessibility bus and the toolkit's bridge).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct AccessibleNode {
  std::string path;  // child indexes from the application down, "0/1/3"
  std::string role;  // AT-SPI role name: "push button", "alert", "progress bar", ...
  std::string name;
  std::string description;
  std::vector<std::string> states;  // "focused", "showing", ...
  std::string live;                 // "polite" / "assertive" where the node announces changes
  bool has_state(const std::string& state) const;
};

// The whole tree of this process; empty (with a test failure) when it cannot be read.
std::vector<AccessibleNode> accessible_tree(int timeout_ms = 20000);
// The tree of another process of the run (a program under test); empty while that process
// is not on the accessibility bus yet.
std::vector<AccessibleNode> accessible_tree_of(int pid, int timeout_ms = 20000);

// The first node with this role (and name, when given) that is showing.
std::optional<AccessibleNode> find_accessible(const std::vector<AccessibleNode>& tree, const std::string& role,
                                              const std::string& name = {});

// The node that has the keyboard focus, if any.
std::optional<AccessibleNode> focused_accessible(const std::vector<AccessibleNode>& tree);

}  // namespace e2e
