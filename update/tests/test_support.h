// Helpers for the update tests: a recording application backend, a scratch directory that
// serves as TMPDIR, and small file utilities.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/app_handle.h"
#include "update/update_session.h"

namespace korvi::update::testing {

struct EmittedEvent {
  std::string name;
  std::string payload;
};

// Records events and exit requests; exit requests arrive on the exit thread.
class FakeBackend : public webshell::AppBackend {
 public:
  using Clock = std::chrono::steady_clock;

  void emit(std::string_view event, std::string payload_json) override;
  void request_exit(int code) override;
  webshell::StateStore& state() override { return store_; }

  std::vector<EmittedEvent> events() const;
  std::size_t exit_count() const;
  // The code and time of the first exit request, waiting up to `timeout` for it.
  std::optional<std::pair<int, Clock::time_point>> wait_for_exit(std::chrono::milliseconds timeout) const;
  // Whether at least `count` exit requests arrive within `timeout`.
  bool wait_for_exit_count(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable exit_requested_;
  std::vector<EmittedEvent> events_;
  std::vector<std::pair<int, Clock::time_point>> exits_;
  webshell::StateStore store_;
};

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Every update test runs with its own TMPDIR, umask 022, a session and a recording app.
class UpdateTest : public ::testing::Test {
 public:
  ~UpdateTest() override;
  UpdateTest(const UpdateTest&) = delete;
  UpdateTest& operator=(const UpdateTest&) = delete;

 protected:
  UpdateTest();

  std::string update_dir() const { return scratch_ / "korvi-update"; }
  std::string installer_path(std::string_view name) const { return update_dir() + "/" + std::string(name); }
  std::optional<UpdateDownload> record();
  // The session as the next start of the program finds it.
  void start_afresh();

  ScratchDir scratch_;
  ScopedEnv tmpdir_;
  mode_t saved_umask_;
  std::shared_ptr<FakeBackend> backend_ = std::make_shared<FakeBackend>();
  webshell::AppHandle app_{backend_};
  UpdateSession session_;
};

// An UpdateTest with a bin directory first on PATH, a log that started programs append to,
// and a download helper: the ground for tests that start installers.
class InstallerTest : public UpdateTest {
 protected:
  InstallerTest();

  std::string bin_dir() const { return scratch_ / "bin"; }
  std::string log_path() const { return scratch_ / "started.log"; }
  // A program that appends one line per run: "$# [arg]... out=<stdout> err=<stderr>".
  std::string recorder_script() const;
  void install_fake_xdg_open() const;
  // Downloads `content` as the installer `name` in two chunks; the path begin answered.
  std::string download(const std::string& name, const std::string& content, std::uint64_t total = 0);

  ScopedEnv path_env_;
};

// Runs the default main context (timers, finished tasks) until `done` holds; false when
// `timeout` passed first.
bool run_main_context_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A desktop made of files under `root`: its default application for Debian packages is a
// package installer, a web browser, or nothing at all. Answers the XDG variables that
// point GIO at it and at nothing else.
enum class DesktopHandler { none, package_installer, web_browser };
std::vector<std::pair<std::string, std::string>> write_desktop(const std::string& root, DesktopHandler handler);

// Runs a program with its arguments, output to the null device, and waits for it: true when
// it exits with status 0. Started with posix_spawn: this test process has threads.
bool run_program(const std::vector<std::string>& argv);

std::string encode_base64(std::string_view bytes);
std::string random_bytes(std::size_t size, unsigned seed);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
bool exists(const std::string& path);
// Permission bits, or -1 when the path cannot be read.
int mode_of(const std::string& path);
std::uint64_t size_of(const std::string& path);
// Waits until the file exists and holds at least `lines` complete lines.
std::optional<std::string> wait_for_lines(const std::string& path, std::size_t lines,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Descriptors open in this process.
std::size_t open_descriptor_count();

}  // namespace korvi::update::testing
