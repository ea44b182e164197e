// Test support: recording stand-ins for `spd-say` and `which` on a temporary PATH, and a look
// at this process's children through /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/result.h"

namespace korvi::speech::testing {

// A fresh directory under TMPDIR, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt unsets) an environment variable and restores the old value at the end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

void write_executable(const std::filesystem::path& path, const std::string& content);

// One started program as it was called: its name, then its arguments.
using Invocation = std::vector<std::string>;

// Reads a call log: per call the program name, the argument count and the arguments, each
// ended by NUL, which no argument can hold.
std::vector<Invocation> read_call_log(const std::filesystem::path& log);

// A temporary bin directory that is the whole PATH while the object lives. It always holds a
// `which` that records its call and then runs the system's real `which`; a fake `spd-say` that
// records its calls can be put in and taken out.
class FakePrograms {
 public:
  FakePrograms();

  void install_client();
  // A client that `which` finds but that cannot be started: its interpreter does not exist.
  void install_broken_client();
  void remove_client();
  // PATH names a directory without `which`, so the probe itself cannot start.
  void hide_which();

  // Each speech started from now on "speaks" for up to `seconds`, until a `-C` cancels it;
  // the cancel records "stopped" with the text and only ends once the speaker has stopped.
  void hold_speech(int seconds);

  // Every `-C` from now on hangs, as with a stuck speech service, until release_cancels();
  // it then records "released" and goes on as usual.
  void stall_cancels();
  void release_cancels();

  // From now on `which` takes `seconds` before it answers, and every `-C` takes `seconds`
  // before it ends, as with a loaded machine or a slow speech service.
  void slow_which(int seconds);
  void slow_cancels(int seconds);

  std::vector<Invocation> calls() const { return read_call_log(log_); }
  void clear_calls();
  const std::filesystem::path& bin() const { return bin_; }

 private:
  TempDir dir_;
  std::filesystem::path bin_;
  std::filesystem::path log_;
  ScopedEnv path_;
  ScopedEnv log_env_;
  std::optional<ScopedEnv> hold_env_;
  std::optional<ScopedEnv> stall_env_;
  std::optional<ScopedEnv> which_delay_env_;
  std::optional<ScopedEnv> cancel_delay_env_;
};

// A child of this process as /proc shows it; state 'Z' is a zombie.
struct Child {
  pid_t pid;
  char state;
};
std::vector<Child> children();
std::size_t zombie_count();

// Iterates the default main context, where finished speech processes are collected, until
// this process has no child left. False when some are still there at the deadline.
bool reap_all_children(std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Iterates the default main context until the stand-ins have recorded at least `count` calls.
bool wait_for_calls(const FakePrograms& programs, std::size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

std::size_t open_fd_count();

// The speech commands, each waited for: the default main context runs until its answer has
// come (a failure after a minute without one).
webshell::Status speak_now(const std::string& text, const std::optional<std::string>& lang, float rate);
void stop_now();
bool available_now();

}  // namespace korvi::speech::testing
