// korvi_update_install with real installers: tiny shell scripts downloaded through the update
// commands, and a fake xdg-open on a temporary PATH. Every started program records its
// argument count, its arguments and where its standard output and error go.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell/core/spawn.h"
#include "update/exit_timer.h"
#include "update/tests/test_support.h"
#include "update/update_commands.h"

namespace korvi::update {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class HandoffTest : public InstallerTest {
 protected:
  // Installs, expects success with `path`, and checks the exit request that follows: it
  // comes after the answer, and at least the full delay after the call began (the delay is
  // measured on the same monotonic clock from a moment inside the call, so this bound holds
  // however slow the machine is). When it arrives, it is the first exit request of the test,
  // which also shows that no failed install before the call scheduled one: such a request
  // would have come in 900 ms after its own, earlier, call.
  void expect_started_and_exit_scheduled(const std::string& path) {
    const auto called = FakeBackend::Clock::now();
    auto answer = korvi_update_install(app_, session_);
    const auto answered = FakeBackend::Clock::now();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), path);
    const auto exit = backend_->wait_for_exit(30s);
    ASSERT_TRUE(exit.has_value()) << "no exit request within 30 s";
    EXPECT_EQ(exit->first, 0);
    EXPECT_GT(exit->second, answered);
    EXPECT_GE(exit->second - called, kExitDelay);
  }
};

TEST_F(HandoffTest, InstallBeforeAnyBeginFails) {
  auto answer = korvi_update_install(app_, session_);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "no download in progress");
}

TEST_F(HandoffTest, AFileThatDoesNotMatchTheCountsIsNotStarted) {
  install_fake_xdg_open();
  const std::string content(1024, 'p');
  const struct {
    const char* what;
    std::uint64_t total;
    void (*tamper)(const std::string& path);
    const char* failure;
  } cases[] = {
      {"nothing received", 0, [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 0), 0); }, "incomplete download"},
      {"declared size not reached", 4096, [](const std::string&) {}, "size mismatch"},
      {"file grown by another program", 0,
       [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 1025), 0); }, "incomplete download"},
      {"file shrunk and size not reached", 4096,
       [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 1000), 0); }, "incomplete download"},
      {"file deleted", 0, [](const std::string& path) { ::unlink(path.c_str()); }, "incomplete download"},
  };
  for (const auto& c : cases) {
    const std::string path = download("pkg.deb", content, c.total);
    c.tamper(path);
    auto answer = korvi_update_install(app_, session_);
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error(), c.failure) << c.what;
    EXPECT_TRUE(record().has_value()) << "the record stays after " << c.what;
  }
  EXPECT_FALSE(exists(log_path()));
  EXPECT_EQ(backend_->exit_count(), 0u);
}

TEST_F(HandoffTest, ASizeMismatchCanBeFinishedAndInstalled) {
  install_fake_xdg_open();
  const std::string path = download("pkg.deb", std::string(1024, 'p'), 4096);
  auto early = korvi_update_install(app_, session_);
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(), "size mismatch");

  ASSERT_TRUE(korvi_update_chunk(app_, session_, encode_base64(std::string(3072, 'q'))).ok());
  expect_started_and_exit_scheduled(path);
  EXPECT_EQ(wait_for_lines(log_path(), 1), "1 [" + path + "] out=/dev/null err=/dev/null\n");
}

TEST_F(HandoffTest, APackageIsOpenedWithXdgOpenAndThePathAsOnlyArgument) {
  install_fake_xdg_open();
  const std::string path = download("pkg.deb", std::string(1024, 'p'));
  expect_started_and_exit_scheduled(path);
  EXPECT_EQ(wait_for_lines(log_path(), 1), "1 [" + path + "] out=/dev/null err=/dev/null\n");
  EXPECT_EQ(mode_of(path), 0600);
}

TEST_F(HandoffTest, AnInstallRepeatedBeforeTheExitStartsAgainAndSchedulesAgain) {
  install_fake_xdg_open();
  const std::string path = download("pkg.deb", "package");
  ASSERT_TRUE(korvi_update_install(app_, session_).ok());
  ASSERT_TRUE(korvi_update_install(app_, session_).ok());
  EXPECT_TRUE(wait_for_lines(log_path(), 2).has_value());
  ASSERT_TRUE(backend_->wait_for_exit(30s).has_value());
  EXPECT_TRUE(backend_->wait_for_exit_count(2, 30s));
  EXPECT_EQ(backend_->exit_count(), 2u);
}

TEST_F(HandoffTest, WithoutXdgOpenTheStartFailsAndCanBeRepeated) {
  ScopedEnv bare_path("PATH", bin_dir());
  const std::string path = download("pkg.deb", "package");
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto answer = korvi_update_install(app_, session_);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
  }
  // No exit request was scheduled: the one below is the first to arrive.

  install_fake_xdg_open();
  {
    ScopedEnv usual_path("PATH", bin_dir() + ":/usr/bin:/bin");
    expect_started_and_exit_scheduled(path);
  }
  EXPECT_TRUE(wait_for_lines(log_path(), 1).has_value());
}

TEST_F(HandoffTest, AnAppImageIsMadeExecutableAndStartedWithoutArguments) {
  const std::string path = download("tool.AppImage", recorder_script());
  EXPECT_EQ(mode_of(path), 0600);
  expect_started_and_exit_scheduled(path);
  EXPECT_EQ(mode_of(path), 0755);
  EXPECT_EQ(wait_for_lines(log_path(), 1), "0 out=/dev/null err=/dev/null\n");
}

TEST_F(HandoffTest, AWindowsInstallerIsStartedAsCreatedAndFailsWithoutExecuteBits) {
  const std::string path = download("Setup.MSI", recorder_script());
  auto answer = korvi_update_install(app_, session_);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Permission denied (os error 13)");
  EXPECT_EQ(mode_of(path), 0600);
  EXPECT_FALSE(exists(log_path()));
  // No exit request was scheduled: once the file may run, the first one arrives after that
  // install, not 900 ms after the failed one.
  ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
  expect_started_and_exit_scheduled(path);
  EXPECT_EQ(backend_->exit_count(), 1u);
}

TEST_F(HandoffTest, AnExecutableWindowsInstallerGetsTheSilentUpdateSwitches) {
  const std::string path = download("Setup.MSI", recorder_script());
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  expect_started_and_exit_scheduled(path);
  EXPECT_EQ(wait_for_lines(log_path(), 1), "3 [/S] [/UPDATE] [/R] out=/dev/null err=/dev/null\n");
}

// The address space is capped in a helper program, where thread creation then fails; this
// process keeps its own limits. The exit is a timer of the main context and needs no thread.
TEST_F(HandoffTest, AnInstallerStartedWithoutAnExitThreadIsStillAnswered) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run with a capped address space";
#else
  install_fake_xdg_open();
  const std::string report = scratch_ / "report";
  ASSERT_TRUE(run_program({KORVI_UPDATE_TEST_HELPER, "no-exit-thread", report}));
  EXPECT_EQ(read_file(report), installer_path("pkg.deb") + "|0|1");
  EXPECT_TRUE(wait_for_lines(log_path(), 1).has_value()) << "the installer was started";
#endif
}

}  // namespace
}  // namespace korvi::update
