/*
 * Starts a child through GSubprocess with its standard error on a pipe and collects that text
 * without blocking. The wait loop and outside callers share one reader, which appends to a single
 * growing buffer. A child still running at destruction is killed and reaped.
 */
#include "child_process.h"

#include <signal.h>

#include "harness.h"

namespace e2e {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_PIPE);
  for (const auto& [name, value] : env) {
    if (value.empty())
      g_subprocess_launcher_unsetenv(launcher, name.c_str());
    else
      g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  }
  std::vector<const char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  process_ = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  g_object_unref(launcher);
  // g_error aborts the program, so a constructed object has a non-null process_.
  if (!process_) g_error("cannot start %s: %s", argv[0].c_str(), error->message);
}

ChildProcess::~ChildProcess() {
  // The identifier is null once the child has been reaped, which leaves nothing to kill.
  if (!g_subprocess_get_identifier(process_)) {
    g_object_unref(process_);
    return;
  }
  g_subprocess_send_signal(process_, SIGKILL);
  g_subprocess_wait(process_, nullptr, nullptr);
  g_object_unref(process_);
}

int ChildProcess::pid() const {
  const char* id = g_subprocess_get_identifier(process_);
  return id ? std::atoi(id) : 0;
}

std::optional<ExitStatus> ChildProcess::wait(int timeout_ms) {
  // Reading as we go keeps a chatty child from blocking on a full pipe.
  if (!wait_until(
          [&] {
            standard_error();
            return g_subprocess_get_identifier(process_) == nullptr;
          },
          timeout_ms))
    return std::nullopt;
  // The child may write between the loop's last read and its exit; this read collects that tail.
  standard_error();
  ExitStatus status;
  if (g_subprocess_get_if_exited(process_)) {
    status.exited = true;
    status.code = g_subprocess_get_exit_status(process_);
  } else if (g_subprocess_get_if_signaled(process_)) {
    // code stays -1 here: a child ended by SIGKILL gives exited false and signal 9.
    status.signal = g_subprocess_get_term_sig(process_);
  }
  return status;
}

std::string ChildProcess::standard_error() {
  GInputStream* stream = g_subprocess_get_stderr_pipe(process_);
  char buffer[4096];
  while (true) {
    gssize n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream), buffer, sizeof buffer,
                                                        nullptr, nullptr);
    // Zero is end of file and -1 an error, which includes no data being ready; a later call
    // carries on from there.
    if (n <= 0) break;
    error_text_.append(buffer, size_t(n));
  }
  return error_text_;
}

}  // namespace e2e
