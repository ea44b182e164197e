// The real program, started as a user starts it: its window, its exit status and its
// start-up failures.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "child_process.h"
#include "harness.h"
#include "x11_windows.h"

namespace {

const std::string kTitle = "پسماند و بازیافت";

// The program under test: the one built here, or an installed one named by
// KORVI_PROGRAM_UNDER_TEST (the package check runs these tests against /usr/bin).
std::string program_under_test() {
  const char* installed = std::getenv("KORVI_PROGRAM_UNDER_TEST");
  return installed && *installed ? installed : KORVI_PROGRAM;
}

std::optional<e2e::ManagedWindow> window_of(int pid) {
  for (const e2e::ManagedWindow& window : e2e::managed_windows())
    if (window.pid == pid) return window;
  return std::nullopt;
}

// The names (as the kernel keeps them, cut to 15 characters) of the children of `pid`.
std::vector<std::string> children_of(int pid) {
  std::vector<std::string> names;
  g_autofree gchar* list_path = g_strdup_printf("/proc/%d/task/%d/children", pid, pid);
  g_autofree gchar* list = nullptr;
  if (!g_file_get_contents(list_path, &list, nullptr, nullptr)) return names;
  g_auto(GStrv) pids = g_strsplit(g_strstrip(list), " ", -1);
  for (gchar** child = pids; *child && **child; ++child) {
    g_autofree gchar* comm_path = g_strdup_printf("/proc/%s/comm", *child);
    g_autofree gchar* comm = nullptr;
    if (g_file_get_contents(comm_path, &comm, nullptr, nullptr)) names.emplace_back(g_strstrip(comm));
  }
  return names;
}

bool wait_for_window(int pid, e2e::ManagedWindow& out) {
  return e2e::wait_until(
      [&] {
        auto window = window_of(pid);
        if (!window || !window->maximized || window->title != kTitle) return false;
        out = *window;
        return true;
      },
      20000);
}

TEST(Program, OpensItsMaximizedWindowAndClosingItExitsWithZero) {
  // The panel address is fixed when the program is built: a variable of that name in the
  // environment must change nothing.
  e2e::LoopbackServer server;
  server.serve_html("/", "<!doctype html><title>wrong page</title>");
  e2e::ChildProcess program({program_under_test()}, {{"KORVI_PANEL_URL", server.url("/")}});
  e2e::ManagedWindow window;
  ASSERT_TRUE(wait_for_window(program.pid(), window)) << program.standard_error();
  // Docks group the window with the launcher whose StartupWMClass is the identifier.
  EXPECT_EQ(window.instance_name, "io.korvi.desktop.waste-management");
  EXPECT_EQ(window.class_name, "io.korvi.desktop.waste-management");
  // Nothing the program shows tells that its first load has gone out. The window is made with
  // that load already asked for; once the program's engine runs (a web process to show the
  // page, a network process to fetch it), a request for the wrong address would be a
  // loopback round trip away, and it has seconds more than that takes.
  e2e::wait_until(
      [&] {
        const std::vector<std::string> engine = children_of(program.pid());
        return std::count(engine.begin(), engine.end(), "WebKitWebProces") &&
               std::count(engine.begin(), engine.end(), "WebKitNetworkPr");
      },
      20000);
  e2e::wait_until([&] { return server.hits("/") > 0; }, 3000);
  EXPECT_EQ(server.hits("/"), 0);

  e2e::close_window(window.id);
  auto status = program.wait(15000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0);
}

TEST(Program, EveryStartIsAnIndependentInstance) {
  e2e::ChildProcess first({program_under_test()});
  e2e::ChildProcess second({program_under_test()});
  e2e::ManagedWindow a, b;
  ASSERT_TRUE(wait_for_window(first.pid(), a));
  ASSERT_TRUE(wait_for_window(second.pid(), b));
  EXPECT_NE(a.id, b.id);
  e2e::close_window(b.id);
  auto status = second.wait(15000);
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  // The first one is untouched by the second one's end.
  EXPECT_TRUE(window_of(first.pid()).has_value());
}

TEST(Program, ThePlaceholderBuildOpensItsWindowToo) {
  e2e::ChildProcess program({KORVI_VARIANT_EMPTY});
  e2e::ManagedWindow window;
  ASSERT_TRUE(wait_for_window(program.pid(), window)) << program.standard_error();
  e2e::close_window(window.id);
  auto status = program.wait(15000);
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
}

struct StartupFailure {
  const char* name;
  const char* program;
  std::map<std::string, std::string> env;
  const char* message;  // what standard error begins with
};

class StartupFailures : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailures, PrintTheirMessageAndAbort) {
  const StartupFailure& failure = GetParam();
  e2e::ChildProcess program({failure.program}, failure.env);
  auto status = program.wait(20000);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGABRT);
  const std::string error = program.standard_error();
  EXPECT_NE(error.find(failure.message), std::string::npos) << error;
  EXPECT_TRUE(e2e::managed_windows().empty() || !window_of(program.pid()));
}

INSTANTIATE_TEST_SUITE_P(
    Program, StartupFailures,
    ::testing::Values(
        StartupFailure{"no_display", KORVI_PROGRAM, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                       "Failed to initialize gtk backend!: "},
        StartupFailure{"address_http", KORVI_VARIANT_HTTP, {}, "invalid KORVI_PANEL_URL: "},
        StartupFailure{"address_httpfoo", KORVI_VARIANT_HTTPFOO, {}, "invalid KORVI_PANEL_URL: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
