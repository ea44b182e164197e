// korvi_update_begin and korvi_update_chunk: opening a download and appending its chunks.
#include "update/update_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "shell/core/os_error.h"
#include "update/base64_chunk.h"
#include "update/file_io.h"
#include "update/installer_kind.h"
#include "update/installer_name.h"
#include "update/path_text.h"
#include "update/progress.h"
#include "update/update_directory.h"

namespace korvi::update {
namespace {

// An empty installer file under `name` that this user alone can write (0600: the page never
// relies on the file's mode, and nobody else may change what will be started). A file left
// there before with a looser mode or a second name is replaced, not reused: whoever could
// write it may still hold it open.
webshell::Result<UniqueFd> open_installer_file(int directory_fd, const std::string& name) {
  struct stat existing {};
  if (::fstatat(directory_fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link or a directory is left to the open below, which refuses both with its own
    // error. No other kind of file is opened at all: a FIFO would block, a device could act
    // on the open.
    if (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode) || S_ISBLK(existing.st_mode) ||
        S_ISSOCK(existing.st_mode)) {
      return webshell::Failure{kUnsafeInstallerFile};
    }
    if (S_ISREG(existing.st_mode) && existing.st_uid != ::geteuid()) return webshell::Failure{kUnsafeInstallerFile};
    if (S_ISREG(existing.st_mode) && ((existing.st_mode & (S_IWGRP | S_IWOTH)) != 0 || existing.st_nlink != 1)) {
      if (::unlinkat(directory_fd, name.c_str(), 0) != 0) return webshell::os_failure(errno);
    }
  }
  // O_NOFOLLOW: a link planted under the installer's name must not redirect the truncation;
  // O_NONBLOCK: whatever appears there meanwhile cannot stall the main loop.
  UniqueFd file(::openat(directory_fd, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!file) return webshell::os_failure(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return webshell::os_failure(errno);
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return webshell::Failure{kUnsafeInstallerFile};
  if (::ftruncate(file.get(), 0) != 0) return webshell::os_failure(errno);
  if ((status.st_mode & 07777) != 0600 && ::fchmod(file.get(), 0600) != 0) return webshell::os_failure(errno);
  return file;
}

}  // namespace

webshell::Result<std::string> korvi_update_begin(UpdateSession& slot, const std::string& filename,
                                                 std::uint64_t total) {
  const std::optional<std::string> name = installer_name(filename);
  if (!name) return webshell::Failure{"bad installer name"};
  if (!has_installer_suffix(*name)) return webshell::Failure{"unsupported installer kind"};

  {
    // Before any file is touched: the installer being checked or started may be this one.
    std::lock_guard guard(slot.lock);
    if (slot.install != InstallState::none) return webshell::Failure{kInstallInProgress};
  }

  auto directory = open_download_directory();
  if (!directory) return webshell::Failure{directory.error()};

  auto file = open_installer_file(directory.value().fd.get(), *name);
  if (!file) return webshell::Failure{file.error()};
  file.value().reset();

  std::string path = join_path(directory.value().path, *name);
  std::string answer = path_display_text(path);
  {
    std::lock_guard guard(slot.lock);
    slot.download = UpdateDownload{.path = std::move(path), .total = total, .received = 0};
  }
  return answer;
}

webshell::Result<std::uint64_t> korvi_update_chunk(const webshell::AppHandle& app, UpdateSession& slot,
                                                   const std::string& data) {
  auto bytes = decode_chunk(data);
  if (!bytes) return webshell::Failure{bytes.error()};

  std::uint64_t received = 0;
  std::uint64_t total = 0;
  {
    // Held through open, write and count, so that appending and counting are one step.
    std::lock_guard guard(slot.lock);
    if (!slot.download) return webshell::Failure{"no download in progress"};
    if (slot.install != InstallState::none) return webshell::Failure{kInstallInProgress};
    UpdateDownload& download = *slot.download;

    const auto [directory, name] = split_installer_path(download.path);
    auto directory_fd = open_update_directory(directory);
    if (!directory_fd) return webshell::Failure{directory_fd.error()};
    UniqueFd file(::openat(directory_fd.value().get(), name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    if (!file) return webshell::os_failure(errno);

    if (auto written = write_all(file.get(), bytes.value()); !written) {
      return webshell::Failure{written.error()};
    }
    download.received += bytes.value().size();
    received = download.received;
    total = download.total;
  }

  app.emit(kProgressEvent, progress_payload(received, total, progress_percent(received, total)));
  return received;
}

}  // namespace korvi::update
