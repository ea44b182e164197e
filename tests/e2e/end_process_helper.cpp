// Ends itself as the shell does from inside a nested loop, with output still buffered, a
// static object whose destructor would write, and an exit handler that would write.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/runtime/nested_loop_exit.h"

namespace {

void say(const char* text) {
  if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) std::abort();
}

struct WritesWhenDestroyed {
  WritesWhenDestroyed() = default;
  WritesWhenDestroyed(const WritesWhenDestroyed&) = delete;
  WritesWhenDestroyed& operator=(const WritesWhenDestroyed&) = delete;
  ~WritesWhenDestroyed() { say("a static destructor ran\n"); }
} writes_when_destroyed;

char buffer[4096];

}  // namespace

int main() {
  std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
  std::atexit([] { say("an exit handler ran\n"); });
  std::fputs("buffered before the end\n", stderr);
  webshell::end_process_now(7);
}
