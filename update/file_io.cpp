#include "update/file_io.h"

#include <cerrno>

#include "shell/core/os_error.h"

namespace korvi::update {

webshell::Status write_all(int fd, std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return webshell::os_failure(errno);
    }
    // A regular file never accepts nothing without an error; looping would never end.
    if (written == 0) return webshell::Failure{"failed to write whole buffer"};
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

}  // namespace korvi::update
