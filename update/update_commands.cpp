// korvi_update_begin and korvi_update_chunk: opening a download and appending its chunks.
#include "update/update_commands.h"

#include <fcntl.h>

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

webshell::Result<std::string> korvi_update_begin(UpdateSession& slot, const std::string& filename,
                                                 std::uint64_t total) {
  const std::optional<std::string> name = installer_name(filename);
  if (!name) return webshell::Failure{"bad installer name"};
  if (!has_installer_suffix(*name)) return webshell::Failure{"unsupported installer kind"};

  const std::string directory = update_directory_path();
  auto directory_fd = create_update_directory(directory);
  if (!directory_fd) return webshell::Failure{directory_fd.error()};

  // O_NOFOLLOW: a link planted under the installer's name must not redirect the truncation.
  UniqueFd file(::openat(directory_fd.value().get(), name->c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!file) return webshell::os_failure(errno);
  file.reset();

  std::string path = join_path(directory, *name);
  std::string answer = path_display_text(path);
  {
    std::lock_guard guard(slot.lock);
    slot.slot = UpdateDownload{.path = std::move(path), .total = total, .received = 0};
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
    if (!slot.slot) return webshell::Failure{"no download in progress"};
    UpdateDownload& download = *slot.slot;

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
