#include "update/update_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <glib.h>

#include <sodium.h>

#include "shell/core/os_error.h"
#include "update/path_text.h"

namespace korvi::update {
namespace {

constexpr mode_t kForeignWriteBits = S_IWGRP | S_IWOTH;

std::string parent_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string_view parent = path.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return std::string(slash == 0 ? std::string_view("/") : parent);
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// mkdir -p: an existing directory anywhere on the way is no failure.
webshell::Status create_directories(const std::string& path) {
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    const std::string parent = parent_of(path);
    if (!parent.empty() && parent != path) {
      if (auto made = create_directories(parent); !made) return made;
      if (::mkdir(path.c_str(), 0777) == 0) return {};
      error = errno;
    }
  }
  if (is_directory(path)) return {};
  return webshell::os_failure(error);
}

// The directory the update directory sits in (TMPDIR, usually). Whoever may rename entries
// in it may swap the update directory between its check and its use, so it must belong to
// this user or to root, and when others may write to it, carry the sticky bit.
webshell::Result<UniqueFd> open_parent(const std::string& parent) {
  UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return webshell::os_failure(errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return webshell::os_failure(errno);
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return webshell::Failure{kUnsafeTemporaryDirectory};
  if ((status.st_mode & kForeignWriteBits) && !(status.st_mode & S_ISVTX)) {
    return webshell::Failure{kUnsafeTemporaryDirectory};
  }
  return fd;
}

webshell::Result<UniqueFd> open_checked(int parent_fd, const std::string& name, bool created_here) {
  UniqueFd fd(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int error = errno;
    // With O_DIRECTORY a symbolic link is reported as ENOTDIR, not ELOOP.
    struct stat link_status {};
    if (::fstatat(parent_fd, name.c_str(), &link_status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link_status.st_mode)) {
      return webshell::Failure{kUnsafeUpdateDirectory};
    }
    return webshell::os_failure(error);
  }

  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return webshell::os_failure(errno);
  if (status.st_uid != ::geteuid()) return webshell::Failure{kUnsafeUpdateDirectory};
  if (status.st_mode & kForeignWriteBits) {
    // Our own fresh directory only has these bits because of a permissive umask.
    if (!created_here) return webshell::Failure{kUnsafeUpdateDirectory};
    if (::fchmod(fd.get(), status.st_mode & 07777 & ~kForeignWriteBits) != 0) {
      return webshell::os_failure(errno);
    }
  }
  return fd;
}

// The parent's path ("." for a bare name) and the directory's own name.
std::pair<std::string, std::string> parent_and_name(std::string_view directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  const std::string parent = parent_of(directory);
  const std::size_t slash = directory.rfind('/');
  std::string name(slash == std::string_view::npos ? directory : directory.substr(slash + 1));
  return {parent.empty() ? std::string(".") : parent, std::move(name)};
}

webshell::Result<UniqueFd> open_directory(const std::string& directory) {
  const auto [parent, name] = parent_and_name(directory);
  auto parent_fd = open_parent(parent);
  if (!parent_fd) return webshell::Failure{parent_fd.error()};
  return open_checked(parent_fd.value().get(), name, false);
}

// The entry `name` in the temporary directory, made or opened as a directory of ours that
// nobody else may write to. Fails with kUnsafeUpdateDirectory when something else holds the
// name: another user's directory, a link, a file, or a directory of ours others may write.
webshell::Result<UniqueFd> claim_directory(int parent_fd, const std::string& name, mode_t mode) {
  bool created = false;
  if (::mkdirat(parent_fd, name.c_str(), mode) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    return webshell::os_failure(errno);
  }
  if (!created) {
    // Looked at first so that a name squatted by a file or another user's directory is
    // passed over rather than answered with the error its open would give.
    struct stat status {};
    if (::fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return webshell::os_failure(errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & kForeignWriteBits) != 0) {
      return webshell::Failure{kUnsafeUpdateDirectory};
    }
  }
  auto fd = open_checked(parent_fd, name, created);
  // Swapped between the look and the open, say: still not ours to use.
  if (!fd) return webshell::Failure{kUnsafeUpdateDirectory};
  return fd;
}

std::string random_suffix() {
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

}  // namespace

webshell::Result<DownloadDirectory> open_download_directory() {
  const std::string temporary = temporary_directory();
  if (auto parents = create_directories(temporary); !parents) return webshell::Failure{parents.error()};
  auto parent_fd = open_parent(temporary);
  if (!parent_fd) return webshell::Failure{parent_fd.error()};
  const int parent = parent_fd.value().get();

  auto shared = claim_directory(parent, "korvi-update", 0777);
  if (shared) return DownloadDirectory{join_path(temporary, "korvi-update"), std::move(shared).value()};
  if (shared.error() != kUnsafeUpdateDirectory) return webshell::Failure{shared.error()};
  g_message("korvi-update under the temporary directory is not ours alone; downloading to a private directory");

  const std::string own = "korvi-update-" + std::to_string(::geteuid());
  auto private_dir = claim_directory(parent, own, 0700);
  if (private_dir) return DownloadDirectory{join_path(temporary, own), std::move(private_dir).value()};
  if (private_dir.error() != kUnsafeUpdateDirectory) return webshell::Failure{private_dir.error()};
  g_message("the private update directory's name is taken too; using a new one");

  // Someone holds that name too: a fresh name nobody can have guessed.
  if (sodium_init() < 0) return webshell::Failure{kUnsafeUpdateDirectory};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = own + "-" + random_suffix();
    if (::mkdirat(parent, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return webshell::os_failure(errno);
    }
    auto fd = open_checked(parent, name, true);
    if (!fd) return webshell::Failure{fd.error()};
    return DownloadDirectory{join_path(temporary, name), std::move(fd).value()};
  }
  return webshell::Failure{kUnsafeUpdateDirectory};
}

std::string temporary_directory() {
  const char* value = std::getenv("TMPDIR");
  return value ? std::string(value) : std::string("/tmp");
}

std::string update_directory_path() { return join_path(temporary_directory(), "korvi-update"); }

webshell::Result<UniqueFd> open_update_directory(const std::string& directory) {
  return open_directory(directory);
}

std::pair<std::string, std::string> split_installer_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {std::string(path.substr(0, slash == 0 ? 1 : slash)), std::string(path.substr(slash + 1))};
}

}  // namespace korvi::update
