// A program under test, started with its own environment and its standard error captured.
#pragma once

#include <gio/gio.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ExitStatus {
  bool exited = false;
  int code = -1;    // when exited
  int signal = 0;   // when killed by a signal
};

class ChildProcess {
 public:
  // `env` entries replace or add variables; an empty value removes the variable.
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const;
  // Waits for the end, iterating the main context meanwhile; nullopt on timeout.
  std::optional<ExitStatus> wait(int timeout_ms);
  // Standard error so far (complete once the process has ended).
  std::string standard_error();

 private:
  GSubprocess* process_ = nullptr;
  std::string error_text_;
};

}  // namespace e2e
