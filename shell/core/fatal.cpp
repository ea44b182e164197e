/*
 * Prints both texts by explicit length, since a string_view need not end in NUL, then aborts.
 */
#include "shell/core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace webshell {

void fatal(std::string_view message, std::string_view description) {
  std::fprintf(stderr, "%.*s: %.*s\n", int(message.size()), message.data(), int(description.size()),
               description.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace webshell
