// Owning file descriptors and the write-everything loop used for installer files.
#pragma once

#include <unistd.h>

#include <string_view>
#include <utility>

#include "shell/core/result.h"

namespace korvi::update {

// Closes its descriptor when it goes; -1 means none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  void reset(int fd = -1) {
    // A failed close has nothing left to undo: the descriptor is gone either way.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Writes every byte, continuing after interrupted and partial writes. Fails with the
// operating-system error text of the write that failed.
webshell::Status write_all(int fd, std::string_view bytes);

}  // namespace korvi::update
