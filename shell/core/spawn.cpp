#include "shell/core/spawn.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <csignal>
#include <string>

#include "shell/core/os_error.h"

// POSIX leaves declaring it to the program; glibc declares it only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace webshell {
namespace {

// Owns the posix_spawn attribute and file-action objects.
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

Result<pid_t> spawn_process(const SpawnRequest& request) {
  if (request.program.find('\0') != std::string::npos) return Failure{kNulByteFailure};
  std::vector<char*> argv;
  argv.reserve(request.args.size() + 2);
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const std::string& arg : request.args) {
    if (arg.find('\0') != std::string::npos) return Failure{kNulByteFailure};
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  // A copy above the standard streams and kProgramDescriptor, so that the dup2 below always
  // copies (and so clears close-on-exec); closed again once the child has started.
  int program_copy = -1;
  if (request.program_fd >= 0) {
    program_copy = ::fcntl(request.program_fd, F_DUPFD_CLOEXEC, 10);
    if (program_copy < 0) return os_failure(errno);
  }
  struct CloseCopy {
    explicit CloseCopy(int copy) : fd(copy) {}
    CloseCopy(const CloseCopy&) = delete;
    CloseCopy& operator=(const CloseCopy&) = delete;
    ~CloseCopy() {
      if (fd >= 0) ::close(fd);
    }
    int fd;
  } close_copy(program_copy);

  SpawnSetup setup;
  int rc = 0;
  if (request.output == OutputStream::null_device) {
    rc = posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  int first_closed = STDERR_FILENO + 1;
  if (program_copy >= 0) {
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, program_copy, kProgramDescriptor);
    first_closed = kProgramDescriptor + 1;
  }
  // Descriptors that libraries opened without close-on-exec must not leak into children.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, first_closed);

  // The signals this process ignores on purpose (SIGXFSZ, SIGPIPE) get their default action
  // back in the child, and nothing blocked here stays blocked there.
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &empty);
  if (rc == 0) rc = posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (rc != 0) return os_failure(rc);

  pid_t pid = 0;
  if (program_copy >= 0) {
    // Exec through this name resolves, in the child, to the open file itself: glibc's fexecve
    // does the same where the kernel lacks execveat, and posix_spawn, unlike fork, is safe in
    // this many-threaded process.
    const std::string own_file = "/proc/self/fd/" + std::to_string(kProgramDescriptor);
    rc = posix_spawn(&pid, own_file.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  } else if (request.search_path) {
    rc = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
  } else {
    rc = posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
  }
  if (rc != 0) return os_failure(rc);
  return pid;
}

Result<int> wait_process(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return os_failure(errno);
  }
  return status;
}

std::optional<int> wait_process_within(pid_t pid, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  // A process descriptor becomes readable when the child ends, so the wait needs no polling
  // and no signal handler; without one (old kernels) the status is looked at every few ms.
  const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (descriptor >= 0) ::close(descriptor);
      return status;
    }
    if (ended < 0 && errno != EINTR) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (descriptor >= 0) {
      pollfd ready{descriptor, POLLIN, 0};
      (void)::poll(&ready, 1, static_cast<int>(left.count()));
    } else {
      ::usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 5) * 1000));
    }
  }
  if (descriptor >= 0) ::close(descriptor);
  reap_when_done(pid);
  return std::nullopt;
}

void reap_when_done(pid_t pid) {
  // GLib reaps the child when it ends; the source removes itself afterwards.
  g_child_watch_add(pid, [](GPid, gint, gpointer) {}, nullptr);
}

}  // namespace webshell
