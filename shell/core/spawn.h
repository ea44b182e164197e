// Starting child programs from an argument vector: no shell, every other descriptor closed,
// standard output and error inherited or sent to the null device, standard input inherited.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/result.h"

namespace webshell {

enum class OutputStream { inherit, null_device };

struct SpawnRequest {
  std::string program;             // a name looked up through PATH, or a path
  std::vector<std::string> args;   // arguments after the program name
  bool search_path = true;         // false: `program` is used as a path, never looked up
  OutputStream output = OutputStream::null_device;  // standard output and standard error
  // When set, the program is the file open at this descriptor (opened for reading), not the
  // one `program` names, which is then only its argv[0]: the file that was checked is the
  // file that runs, whatever has since been renamed or linked in its place. The child keeps
  // the file open as descriptor kProgramDescriptor (a script's interpreter reads it there).
  int program_fd = -1;
};

inline constexpr int kProgramDescriptor = 3;

// Text of the failure when an argument holds U+0000, which no process argument can carry.
inline constexpr const char* kNulByteFailure = "nul byte found in provided data";

// Starts the program. Failures: kNulByteFailure, or the operating-system error text of the
// failed start (for example "No such file or directory (os error 2)").
Result<pid_t> spawn_process(const SpawnRequest& request);

// Waits for the child to end; the raw wait status, or the os error text.
Result<int> wait_process(pid_t pid);

// Waits at most `limit` for the child to end: its raw wait status, or nothing when it is
// still running then (or cannot be waited for). A child left running is handed to
// reap_when_done, so it is collected whenever it ends.
std::optional<int> wait_process_within(pid_t pid, std::chrono::milliseconds limit);

// Lets the main loop collect the child's exit status whenever it ends, so that finished
// children never linger as zombies and nobody waits for them.
void reap_when_done(pid_t pid);

}  // namespace webshell
