/*
 * Makes a randomly named directory that only its owner can enter, with one new file in it for the
 * installer's bytes. create opens the file for writing, and seal, which must follow the last
 * write, sets its mode and trades the write descriptor for a read-only one. Work after the first
 * step goes through held descriptors, so it does not depend on the parent's path staying the same.
 * Unless kept_ is set, the destructor removes the file and the directory.
 */
#include "update/staged_copy.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/core/os_error.h"
#include "update/path_text.h"

namespace korvi::update {
namespace {

std::string random_name() {
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  // Installer names always end in an installer suffix, so none can be this.
  std::string name = "verified-";
  for (unsigned char b : bytes) {
    name.push_back(kHex[b >> 4]);
    name.push_back(kHex[b & 15]);
  }
  return name;
}

}  // namespace

webshell::Result<StagedCopy> StagedCopy::create(int directory_fd, const std::string& directory,
                                                const std::string& name) {
  if (sodium_init() < 0) return webshell::Failure{"no random source for the installer copy"};
  // A duplicate of its own lets the destructor still reach the parent after the caller closes
  // `directory_fd`. The minimum of 3 keeps it off the standard streams.
  UniqueFd parent(::fcntl(directory_fd, F_DUPFD_CLOEXEC, 3));
  if (!parent) return webshell::os_failure(errno);
  std::string directory_name;
  for (int attempt = 0;; ++attempt) {
    directory_name = random_name();
    if (::mkdirat(parent.get(), directory_name.c_str(), 0700) == 0) break;
    // A name already taken is tried again with a new one, nine attempts in all; other errors end
    // the loop at once.
    if (errno != EEXIST || attempt == 8) return webshell::os_failure(errno);
  }
  UniqueFd own(::openat(parent.get(), directory_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!own) {
    // Saved first, because the cleanup call may overwrite errno.
    const int error = errno;
    (void)::unlinkat(parent.get(), directory_name.c_str(), AT_REMOVEDIR);
    return webshell::os_failure(error);
  }
  // O_EXCL makes this fail if the name already exists, so the descriptor always refers to a newly
  // created file.
  UniqueFd writer(::openat(own.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!writer) {
    const int error = errno;
    own.reset();
    (void)::unlinkat(parent.get(), directory_name.c_str(), AT_REMOVEDIR);
    return webshell::os_failure(error);
  }
  std::string path = join_path(join_path(directory, directory_name), name);
  return StagedCopy(std::move(parent), std::move(directory_name), std::move(own), name, std::move(writer),
                    std::move(path));
}

StagedCopy::~StagedCopy() {
  if (kept_ || !directory_) return;
  // The file has to go before the directory, since AT_REMOVEDIR removes only an empty one.
  writer_.reset();
  (void)::unlinkat(directory_.get(), name_.c_str(), 0);
  directory_.reset();
  (void)::unlinkat(parent_.get(), directory_name_.c_str(), AT_REMOVEDIR);
}

webshell::Result<UniqueFd> StagedCopy::seal(mode_t mode) {
  if (::fchmod(writer_.get(), mode) != 0) return webshell::os_failure(errno);
  // Linux refuses to execute a file that is still open for writing (ETXTBSY), so the writer is
  // closed here. The reopening below checks the new mode, which therefore has to leave the owner
  // read permission.
  writer_.reset();
  UniqueFd reader(::openat(directory_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!reader) return webshell::os_failure(errno);
  return reader;
}

}  // namespace korvi::update
