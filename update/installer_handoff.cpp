// korvi_update_install: checking the finished download and handing over to the installer.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <mutex>

#include "shell/core/spawn.h"
#include "update/exit_timer.h"
#include "update/file_io.h"
#include "update/installer_kind.h"
#include "update/path_text.h"
#include "update/update_commands.h"
#include "update/update_directory.h"

namespace korvi::update {

webshell::Result<std::string> korvi_update_install(const webshell::AppHandle& app, UpdateSession& slot) {
  UpdateDownload download;
  {
    std::lock_guard guard(slot.lock);
    if (!slot.slot) return webshell::Failure{"no download in progress"};
    download = *slot.slot;
  }

  const auto [directory, name] = split_installer_path(download.path);
  auto directory_fd = open_update_directory(directory);
  if (!directory_fd) {
    if (directory_fd.error() == kUnsafeUpdateDirectory) return webshell::Failure{kUnsafeUpdateDirectory};
    return webshell::Failure{"incomplete download"};
  }
  // Checked, and made executable, through one descriptor on the file itself, never through
  // a link; O_NONBLOCK keeps a planted FIFO from stalling the main loop.
  UniqueFd file(::openat(directory_fd.value().get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0 ||
      static_cast<std::uint64_t>(status.st_size) != download.received) {
    return webshell::Failure{"incomplete download"};
  }
  if (download.total != 0 && download.total != download.received) return webshell::Failure{"size mismatch"};

  const InstallerLaunch launch = installer_launch(download.path);
  if (launch.make_executable) {
    struct stat again {};
    // Without the execute bits the start below fails and reports why.
    if (::fstat(file.get(), &again) == 0) (void)::fchmod(file.get(), 0755);
  }
  file.reset();
  directory_fd.value().reset();

  auto pid = webshell::spawn_process({.program = launch.program,
                                      .args = launch.args,
                                      .search_path = launch.search_path,
                                      .output = webshell::OutputStream::null_device});
  if (!pid) return webshell::Failure{pid.error()};
  webshell::reap_when_done(pid.value());

  if (!schedule_exit(app, kExitDelay)) {
    g_warning("installer started, but no thread for the delayed exit could be created");
  }
  return path_display_text(download.path);
}

}  // namespace korvi::update
