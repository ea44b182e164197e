// korvi_update_install: checking the finished download and handing over to the installer.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "shell/core/spawn.h"
#include "update/built_in_key.h"
#include "update/exit_timer.h"
#include "update/file_io.h"
#include "update/installer_kind.h"
#include "update/path_text.h"
#include "update/update_commands.h"
#include "update/update_directory.h"

namespace korvi::update {
namespace {

// Only this user may have written the file: anyone else who can write it, or who holds a
// second name for it, could change what runs after the checks.
bool belongs_to_this_user_alone(const struct stat& status) {
  return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && status.st_nlink == 1;
}

webshell::Result<std::string> hand_off(const webshell::AppHandle& app, UpdateSession& slot, const UpdateSigner* signer,
                                       const std::optional<std::string>& signature) {
  UpdateDownload download;
  {
    std::lock_guard guard(slot.lock);
    if (!slot.download) return webshell::Failure{"no download in progress"};
    download = *slot.download;
  }

  const auto [directory, name] = split_installer_path(download.path);
  auto directory_fd = open_update_directory(directory);
  if (!directory_fd) {
    if (directory_fd.error() == kUnsafeUpdateDirectory || directory_fd.error() == kUnsafeTemporaryDirectory) {
      return webshell::Failure{directory_fd.error()};
    }
    return webshell::Failure{"incomplete download"};
  }
  // Checked, verified, made executable and started through one descriptor on the file
  // itself, never through a link; O_NONBLOCK keeps a planted FIFO from stalling the main loop.
  UniqueFd file(::openat(directory_fd.value().get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0 ||
      static_cast<std::uint64_t>(status.st_size) != download.received) {
    return webshell::Failure{"incomplete download"};
  }
  if (download.total != 0 && download.total != download.received) return webshell::Failure{"size mismatch"};
  if (!belongs_to_this_user_alone(status)) return webshell::Failure{kUnsafeInstallerFile};
  directory_fd.value().reset();

  if (signer) {
    if (auto signed_ok = check_installer_signature(file.get(), download.received, *signer, signature); !signed_ok) {
      return webshell::Failure{signed_ok.error()};
    }
  }

  const InstallerLaunch launch = installer_launch(download.path);
  if (launch.make_executable) {
    struct stat again {};
    // Without the execute bits the start below fails and reports why.
    if (::fstat(file.get(), &again) == 0) (void)::fchmod(file.get(), 0755);
  }

  // The opener is handed the path, as it needs one; an installer that runs itself is started
  // from the descriptor that was checked.
  auto pid = webshell::spawn_process({.program = launch.program,
                                      .args = launch.args,
                                      .search_path = launch.search_path,
                                      .output = webshell::OutputStream::null_device,
                                      .program_fd = launch.search_path ? -1 : file.get()});
  if (!pid) return webshell::Failure{pid.error()};
  webshell::reap_when_done(pid.value());

  if (!schedule_exit(app, kExitDelay)) {
    g_warning("installer started, but no thread for the delayed exit could be created");
  }
  return path_display_text(download.path);
}

const UpdateSigner* built_in_signer() {
  const std::optional<UpdateSigner>& signer = built_in_update_signer();
  return signer ? &*signer : nullptr;
}

}  // namespace

bool update_signature_required() { return built_in_signer() != nullptr; }

webshell::Result<std::string> korvi_update_install(const webshell::AppHandle& app, UpdateSession& slot) {
  // A build with a key never starts an installer without its signature.
  return hand_off(app, slot, built_in_signer(), std::nullopt);
}

webshell::Result<std::string> korvi_update_install_signed(const webshell::AppHandle& app, UpdateSession& slot,
                                                          const std::optional<std::string>& signature) {
  return hand_off(app, slot, built_in_signer(), signature);
}

webshell::Result<std::string> korvi_update_install_signed_by(const webshell::AppHandle& app, UpdateSession& slot,
                                                             const std::optional<std::string>& signature,
                                                             const UpdateSigner& signer) {
  return hand_off(app, slot, &signer, signature);
}

}  // namespace korvi::update
