/*
 * Reads the accessibility tree of a process into a flat list of nodes and searches such lists. A
 * Python script runs as a child with the process id as its argument; its output is gathered while
 * the main loop keeps turning, then parsed one JSON object per line. A failed read is reported to
 * the running test and also yields an empty list. The searches look only at the list they are
 * given, so seeing a later change takes a new read.
 */
#include "accessibility.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "harness.h"

namespace e2e {

bool AccessibleNode::has_state(const std::string& state) const {
  return std::find(states.begin(), states.end(), state) != states.end();
}

namespace {

// exit_status 3: no such application on the bus (yet).
std::vector<AccessibleNode> read_tree(int process, int timeout_ms, bool missing_is_failure) {
  const std::string script = std::string(KORVI_E2E_SOURCE_DIR) + "/atspi-tree.py";
  const std::string pid = std::to_string(process);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocess) reader =
      g_subprocess_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &error,
                       "/usr/bin/python3", script.c_str(), pid.c_str(), nullptr);
  if (!reader) {
    ADD_FAILURE() << "cannot start the accessibility reader: " << error->message;
    return {};
  }
  // The reader asks this process over D-Bus: the main loop must keep running meanwhile.
  struct Outcome {
    bool done = false;
    std::string out, err;
  } outcome;
  g_subprocess_communicate_utf8_async(
      reader, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* outcome = static_cast<Outcome*>(data);
        g_autofree char* out = nullptr;
        g_autofree char* err = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, &err, nullptr);
        // The finish call leaves both strings null when it fails, and a std::string must not be
        // built from null.
        outcome->out = out ? out : "";
        outcome->err = err ? err : "";
        outcome->done = true;
      },
      &outcome);
  if (!wait_until([&] { return outcome.done; }, timeout_ms)) {
    g_subprocess_force_exit(reader);
    wait_until([&] { return outcome.done; }, 5000);
    // A timeout fails the test for both callers, even where a missing application is tolerated.
    ADD_FAILURE() << "the accessibility reader did not finish";
    return {};
  }
  // The exit status has a meaning only after a normal exit, so that is asked first. When a missing
  // application does count as a failure, status 3 falls through to the check below.
  if (!missing_is_failure && g_subprocess_get_if_exited(reader) && g_subprocess_get_exit_status(reader) == 3) return {};
  if (!g_subprocess_get_if_exited(reader) || g_subprocess_get_exit_status(reader) != 0) {
    ADD_FAILURE() << "the accessibility reader failed: " << outcome.err;
    return {};
  }
  std::vector<AccessibleNode> nodes;
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    auto json = nlohmann::json::parse(line);
    // A key the reader left out becomes an empty string or an empty list.
    AccessibleNode node;
    node.path = json.value("path", "");
    node.role = json.value("role", "");
    node.name = json.value("name", "");
    node.description = json.value("description", "");
    node.states = json.value("states", std::vector<std::string>{});
    node.live = json.value("live", "");
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

std::vector<AccessibleNode> accessible_tree(int timeout_ms) { return read_tree(getpid(), timeout_ms, true); }

// An empty list can mean that the application is not on the bus yet, so a caller may ask again
// while it starts.
std::vector<AccessibleNode> accessible_tree_of(int pid, int timeout_ms) { return read_tree(pid, timeout_ms, false); }

// Gives the first match in list order. An empty name matches any name, and nodes without the
// "showing" state are passed over even if role and name fit.
std::optional<AccessibleNode> find_accessible(const std::vector<AccessibleNode>& tree, const std::string& role,
                                              const std::string& name) {
  for (const auto& node : tree) {
    if (node.role == role && (name.empty() || node.name == name) && node.has_state("showing")) return node;
  }
  return std::nullopt;
}

std::optional<AccessibleNode> focused_accessible(const std::vector<AccessibleNode>& tree) {
  for (const auto& node : tree) {
    if (node.has_state("focused")) return node;
  }
  return std::nullopt;
}

}  // namespace e2e
