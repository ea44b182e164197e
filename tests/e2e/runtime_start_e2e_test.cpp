// How the shell starts and ends around the engine's threads: every environment variable it
// sets is set before the toolkit opens the display, while no thread but those the libraries
// start as they load (the engine's memory scavenger) runs; the
// exit from inside a nested loop writes out what was buffered and runs no static destructor.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "config/app_context.h"
#include "harness.h"
#include "shell/runtime/application.h"

namespace {

// One change of the environment, and what the process looked like then.
struct EnvChange {
  std::string name;
  std::size_t threads;
  bool display_open;
};

std::vector<EnvChange>& env_changes() {
  static std::vector<EnvChange> changes;
  return changes;
}

bool display_opened = false;
bool recording = false;

std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

std::string thread_names() {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names += name + " ";
  }
  return names;
}

void note(const char* name) {
  if (recording) env_changes().push_back({name, thread_count(), display_opened});
}

}  // namespace

// The shell's libraries call these through the dynamic linker, so the definitions here come
// first and see every change; each then hands on to the C library's own.
extern "C" int setenv(const char* name, const char* value, int overwrite) {  // NOLINT(readability-inconsistent-declaration-parameter-name)
  static auto* real = reinterpret_cast<int (*)(const char*, const char*, int)>(dlsym(RTLD_NEXT, "setenv"));
  note(name);
  return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) {
  static auto* real = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_NEXT, "unsetenv"));
  note(name);
  return real(name);
}

// GDK opens its X display through this; from then on the toolkit has started.
// The display is left opaque: Xlib's header has macros that clash with the test framework's.
extern "C" void* XOpenDisplay(const char* name) {
  static auto* real = reinterpret_cast<void* (*)(const char*)>(dlsym(RTLD_NEXT, "XOpenDisplay"));
  display_opened = true;
  return real(name);
}

namespace {

TEST(RuntimeStart, TheEnvironmentIsSetBeforeTheToolkitStarts) {
  // Unset, so that the shell sets them itself; these are set on every machine.
  for (const char* name : {"JSC_percentCPUPerMBForEdenTimer", "JSC_percentCPUPerMBForFullTimer"}) unsetenv(name);
  webshell::Context context = korvi::config::build_app_context(korvi::config::product_context_options());
  const std::size_t threads_at_start = thread_count();

  recording = true;
  webshell::Result<std::shared_ptr<webshell::Runtime>> runtime = webshell::AppBuilder().build(std::move(context));
  recording = false;
  ASSERT_TRUE(runtime) << runtime.error();
  EXPECT_TRUE(display_opened);
  EXPECT_GT(thread_count(), threads_at_start) << "the engine has started threads of its own";

  std::vector<std::string> names;
  for (const EnvChange& change : env_changes()) {
    // GDK's own: it takes the launcher's start-up id out of the environment once it has read it.
    if (change.name == "DESKTOP_STARTUP_ID") continue;
    names.push_back(change.name);
    EXPECT_FALSE(change.display_open) << change.name << " changed after the display was opened";
    EXPECT_EQ(change.threads, threads_at_start) << change.name << " changed while other threads ran: "
                                                << thread_names();
  }
  for (const char* expected : {"JSC_percentCPUPerMBForEdenTimer", "JSC_percentCPUPerMBForFullTimer"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << " was not set";
  runtime.value()->shutdown();
}

// The window manager is given the icon at every size, so that a 2x panel or a dock shows a
// sharp one; the first is the 32 x 32 icon that a manager takes when it takes only one.
TEST(RuntimeStart, TheWindowHasItsIconAtEverySize) {
  e2e::LoopbackServer server;
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::local("index.html")));
  GList* icons = gtk_window_get_icon_list(app.window());
  std::vector<int> sides;
  for (GList* item = icons; item; item = item->next) {
    auto* icon = GDK_PIXBUF(item->data);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    sides.push_back(gdk_pixbuf_get_width(icon));
  }
  g_list_free(icons);
  EXPECT_EQ(sides, (std::vector<int>{32, 16, 24, 48, 64, 128, 256}));
}

TEST(RuntimeStart, TheEndFromANestedLoopWritesOutBufferedOutputAndRunsNoDestructors) {
  e2e::ChildProcess helper({e2e::build_dir() + "/tests/e2e/end-process-helper"});
  const std::optional<e2e::ExitStatus> status = helper.wait(20000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 7);
  EXPECT_EQ(helper.standard_error(), "buffered before the end\n");
}

}  // namespace
