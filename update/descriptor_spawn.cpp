#include "update/descriptor_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "shell/core/os_error.h"
#include "shell/core/spawn.h"
#include "update/file_io.h"

// POSIX leaves declaring it to the program; glibc declares it only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace korvi::update {
namespace {

// The descriptor number the program's file has in the child.
constexpr int kProgramFd = 3;
// Exec through this name resolves, in the child, to the open file at kProgramFd itself: the
// same inode, whatever path it has by then. glibc's fexecve does the same when the kernel
// lacks execveat; posix_spawn, unlike fork, is safe in this many-threaded process.
constexpr const char* kProgramPath = "/proc/self/fd/3";

struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

webshell::Result<pid_t> spawn_from_descriptor(int fd, const std::string& name, const std::vector<std::string>& args) {
  if (name.find('\0') != std::string::npos) return webshell::Failure{webshell::kNulByteFailure};
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return webshell::Failure{webshell::kNulByteFailure};
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  // A copy above the standard streams and kProgramFd, so that the dup2 below always copies.
  UniqueFd program(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
  if (!program) return webshell::os_failure(errno);

  SpawnSetup setup;
  int rc = posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, program.get(), kProgramFd);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, kProgramFd + 1);

  // As for every child: the signals this process ignores on purpose get their default
  // action back, and nothing blocked here stays blocked there.
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &empty);
  if (rc == 0) rc = posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (rc != 0) return webshell::os_failure(rc);

  pid_t pid = 0;
  rc = posix_spawn(&pid, kProgramPath, &setup.actions, &setup.attributes, argv.data(), environ);
  if (rc != 0) return webshell::os_failure(rc);
  return pid;
}

}  // namespace korvi::update
