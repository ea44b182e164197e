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
#include "update/tests/test_support.h"
#include "update/update_commands.h"

namespace korvi::update {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class HandoffTest : public UpdateTest {
 protected:
  HandoffTest() : path_env_("PATH", scratch_ / "bin" + ":/usr/bin:/bin") {
    ::mkdir(bin_dir().c_str(), 0755);
  }

  std::string bin_dir() const { return scratch_ / "bin"; }
  std::string log_path() const { return scratch_ / "started.log"; }

  // A program that appends one line per run: "$# [arg]... out=<stdout> err=<stderr>".
  std::string recorder_script() const {
    return "#!/bin/sh\n"
           "line=\"$#\"\n"
           "for a in \"$@\"; do line=\"$line [$a]\"; done\n"
           "line=\"$line out=$(readlink /proc/$$/fd/1) err=$(readlink /proc/$$/fd/2)\"\n"
           "printf '%s\\n' \"$line\" >> '" + log_path() + "'\n";
  }

  void install_fake_xdg_open() { write_file(bin_dir() + "/xdg-open", recorder_script(), 0755); }

  // Downloads `content` as the installer `name` in two chunks; the path begin answered.
  std::string download(const std::string& name, const std::string& content, std::uint64_t total = 0) {
    auto path = korvi_update_begin(session_, name, total);
    EXPECT_TRUE(path.ok()) << path.error();
    const std::size_t half = content.size() / 2;
    EXPECT_TRUE(korvi_update_chunk(app_, session_, encode_base64(content.substr(0, half))).ok());
    EXPECT_TRUE(korvi_update_chunk(app_, session_, encode_base64(content.substr(half))).ok());
    return path.ok() ? path.value() : std::string();
  }

  // Installs, expects success with `path`, and checks the exit request that follows.
  void expect_started_and_exit_scheduled(const std::string& path) {
    auto answer = korvi_update_install(app_, session_);
    const auto answered = FakeBackend::Clock::now();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), path);
    expect_exit_after(answered);
  }

  void expect_exit_after(FakeBackend::Clock::time_point answered) {
    const auto exit = backend_->wait_for_exit(5s);
    ASSERT_TRUE(exit.has_value()) << "no exit request within 5 s";
    EXPECT_EQ(exit->first, 0);
    EXPECT_GE(exit->second - answered, 850ms);
  }

  // A scheduled exit would arrive 900 ms after the start.
  void expect_no_exit_request() {
    EXPECT_FALSE(backend_->wait_for_exit(1500ms).has_value());
  }

  ScopedEnv path_env_;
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
  EXPECT_EQ(mode_of(path), 0644);
}

TEST_F(HandoffTest, AnInstallRepeatedBeforeTheExitStartsAgainAndSchedulesAgain) {
  install_fake_xdg_open();
  const std::string path = download("pkg.deb", "package");
  ASSERT_TRUE(korvi_update_install(app_, session_).ok());
  ASSERT_TRUE(korvi_update_install(app_, session_).ok());
  EXPECT_TRUE(wait_for_lines(log_path(), 2).has_value());
  ASSERT_TRUE(backend_->wait_for_exit(5s).has_value());
  const auto deadline = FakeBackend::Clock::now() + 5s;
  while (backend_->exit_count() < 2 && FakeBackend::Clock::now() < deadline) std::this_thread::sleep_for(10ms);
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
  expect_no_exit_request();

  install_fake_xdg_open();
  {
    ScopedEnv usual_path("PATH", bin_dir() + ":/usr/bin:/bin");
    expect_started_and_exit_scheduled(path);
  }
  EXPECT_TRUE(wait_for_lines(log_path(), 1).has_value());
}

TEST_F(HandoffTest, AnAppImageIsMadeExecutableAndStartedWithoutArguments) {
  const std::string path = download("tool.AppImage", recorder_script());
  EXPECT_EQ(mode_of(path), 0644);
  expect_started_and_exit_scheduled(path);
  EXPECT_EQ(mode_of(path), 0755);
  EXPECT_EQ(wait_for_lines(log_path(), 1), "0 out=/dev/null err=/dev/null\n");
}

TEST_F(HandoffTest, AWindowsInstallerIsStartedAsCreatedAndFailsWithoutExecuteBits) {
  const std::string path = download("Setup.MSI", recorder_script());
  auto answer = korvi_update_install(app_, session_);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Permission denied (os error 13)");
  EXPECT_EQ(mode_of(path), 0644);
  expect_no_exit_request();
  EXPECT_FALSE(exists(log_path()));
}

TEST_F(HandoffTest, AnExecutableWindowsInstallerGetsTheSilentUpdateSwitches) {
  const std::string path = download("Setup.MSI", recorder_script());
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  expect_started_and_exit_scheduled(path);
  EXPECT_EQ(wait_for_lines(log_path(), 1), "3 [/S] [/UPDATE] [/R] out=/dev/null err=/dev/null\n");
}

// Thread creation is made to fail in a child process by capping its address space just above
// its current size, which leaves room for the installer start but not for a thread stack.
TEST_F(HandoffTest, AnInstallerStartedWithoutAnExitThreadIsStillAnswered) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run with a capped address space";
#else
  install_fake_xdg_open();
  const std::string path = download("pkg.deb", "package");
  // Have GLib set up its child watching here, where threads can still be made.
  auto warmup = webshell::spawn_process(
      {.program = "/bin/true", .args = {}, .search_path = false, .output = webshell::OutputStream::null_device});
  ASSERT_TRUE(warmup.ok());
  webshell::reap_when_done(warmup.value());

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    std::string status = read_file("/proc/self/status");
    const std::size_t at = status.find("VmSize:");
    const unsigned long size_kib = std::stoul(status.substr(at + 7));
    const rlimit cap{(size_kib + 2048) * 1024, (size_kib + 2048) * 1024};
    ::setrlimit(RLIMIT_AS, &cap);
    // Stacks of earlier threads are cached and reused without a new mapping; asking for a
    // larger stack than any of them keeps the cache from serving the exit thread.
    pthread_attr_t large_stack;
    pthread_attr_init(&large_stack);
    pthread_attr_setstacksize(&large_stack, std::size_t{64} * 1024 * 1024);
    pthread_setattr_default_np(&large_stack);
    pthread_attr_destroy(&large_stack);
    auto answer = korvi_update_install(app_, session_);
    std::this_thread::sleep_for(1200ms);
    const std::string line = (answer.ok() ? answer.value() : "failed: " + answer.error()) + "|" +
                             std::to_string(backend_->exit_count());
    [[maybe_unused]] auto written = ::write(report[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string line;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  ASSERT_TRUE(WIFEXITED(status)) << "the child died from signal " << WTERMSIG(status);
  EXPECT_EQ(line, path + "|0");
  EXPECT_TRUE(wait_for_lines(log_path(), 1).has_value()) << "the installer was started";
#endif
}

}  // namespace
}  // namespace korvi::update
