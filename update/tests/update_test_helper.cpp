// A helper program for the update tests that need process-wide limits (a file-size limit, an
// address-space cap) which the test process itself must not take on. The tests start it
// with posix_spawn, never by forking their threaded process; it writes one report line to
// the file named by its second argument. TMPDIR and PATH come from the test.
#include <glib.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "shell/core/spawn.h"
#include "update/file_size_signal.h"
#include "update/package_handler.h"
#include "update/update_commands.h"

namespace {

using namespace korvi::update;

class CountingBackend : public webshell::AppBackend {
 public:
  void emit(std::string_view, std::string) override { ++events; }
  void request_exit(int) override { ++exits; }
  webshell::StateStore& state() override { return store; }

  std::atomic<int> events = 0;
  std::atomic<int> exits = 0;
  webshell::StateStore store;
};

std::string encode(std::string_view bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

// Two chunks of 600 bytes under a file-size limit of 1000: "<first>|<second>|<received>|<events>".
std::string over_the_file_size_limit() {
  ignore_file_size_signal();
  auto backend = std::make_shared<CountingBackend>();
  const webshell::AppHandle app(backend);
  UpdateSession session;
  if (!korvi_update_begin(session, "setup.exe", 0)) return "begin failed";
  const std::string piece = encode(std::string(600, 'x'));
  const rlimit limit{1000, 1000};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  auto first = korvi_update_chunk(app, session, piece);
  auto second = korvi_update_chunk(app, session, piece);
  return std::to_string(first.ok() ? first.value() : 0) + "|" + (second.ok() ? std::string("ok") : second.error()) +
         "|" + std::to_string(session.download->received) + "|" + std::to_string(backend->events.load());
}

// Thread creation is made to fail by capping the address space just above its current size,
// which leaves room for the installer start but not for a thread stack. The exit still comes,
// from a timer of the main context: "<answer>|<exit requests at the answer>|<after the delay>".
std::string install_without_an_exit_thread() {
  auto backend = std::make_shared<CountingBackend>();
  const webshell::AppHandle app(backend);
  UpdateSession session;
  if (!korvi_update_begin(session, "pkg.deb", 0) || !korvi_update_chunk(app, session, encode("package"))) {
    return "download failed";
  }
  // Have GLib set up its child watching here, where threads can still be made.
  auto warmup = webshell::spawn_process(
      {.program = "/bin/true", .args = {}, .search_path = false, .output = webshell::OutputStream::null_device});
  if (!warmup) return "warm-up failed";
  webshell::reap_when_done(warmup.value());
  // And GIO its worker, which the look for a package installer needs.
  if (!desktop_installs_debian_packages()) return "no package installer";

  std::ifstream status_file("/proc/self/status");
  std::stringstream status;
  status << status_file.rdbuf();
  const std::string text = status.str();
  const unsigned long size_kib = std::stoul(text.substr(text.find("VmSize:") + 7));
  const rlimit cap{(size_kib + 2048) * 1024, (size_kib + 2048) * 1024};
  ::setrlimit(RLIMIT_AS, &cap);
  // Stacks of earlier threads are cached and reused without a new mapping; asking for a
  // larger stack than any of them keeps the cache from serving a new thread.
  pthread_attr_t large_stack;
  pthread_attr_init(&large_stack);
  pthread_attr_setstacksize(&large_stack, std::size_t{64} * 1024 * 1024);
  pthread_setattr_default_np(&large_stack);
  pthread_attr_destroy(&large_stack);

  auto answer = korvi_update_install(app, session);
  const int at_answer = backend->exits.load();
  const gint64 deadline = g_get_monotonic_time() + gint64{30} * G_USEC_PER_SEC;
  while (backend->exits.load() == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  return (answer.ok() ? answer.value() : "failed: " + answer.error()) + "|" + std::to_string(at_answer) + "|" +
         std::to_string(backend->exits.load());
}

// A package downloaded and installed on the desktop the XDG variables describe:
// "<answer>|<exit requests>" once started, "failed: <text>|<exit requests>|<download>" if not.
std::string install_package() {
  auto backend = std::make_shared<CountingBackend>();
  const webshell::AppHandle app(backend);
  UpdateSession session;
  auto path = korvi_update_begin(session, "pkg.deb", 0);
  if (!path || !korvi_update_chunk(app, session, encode("package"))) return "download failed";
  auto answer = korvi_update_install(app, session);
  if (!answer) {
    std::ifstream in(path.value());
    std::stringstream kept;
    kept << in.rdbuf();
    return "failed: " + answer.error() + "|" + std::to_string(backend->exits.load()) + "|" + kept.str();
  }
  const gint64 deadline = g_get_monotonic_time() + gint64{30} * G_USEC_PER_SEC;
  while (backend->exits.load() == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  return answer.value() + "|" + std::to_string(backend->exits.load());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  std::string line;
  if (mode == "file-size-limit") {
    line = over_the_file_size_limit();
  } else if (mode == "install-package") {
    line = install_package();
  } else if (mode == "no-exit-thread") {
    line = install_without_an_exit_thread();
  } else {
    return 2;
  }
  std::ofstream(argv[2]) << line;
  return 0;
}
