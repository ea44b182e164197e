// korvi_update_install: checking the finished download and handing over to the installer.
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <utility>

#include "shell/core/gobject_ptr.h"
#include "shell/core/spawn.h"
#include "update/built_in_key.h"
#include "update/exit_timer.h"
#include "update/file_io.h"
#include "update/installer_kind.h"
#include "update/package_handler.h"
#include "update/path_text.h"
#include "update/staged_copy.h"
#include "update/update_commands.h"
#include "update/update_directory.h"

namespace korvi::update {
namespace {

// Only this user may have written the file: anyone else who can write it, or who holds a
// second name for it, could change what runs after the checks.
bool belongs_to_this_user_alone(const struct stat& status) {
  return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && status.st_nlink == 1;
}

// The session held in InstallState::checking while an install runs; given back as it was
// unless the installer started.
class InstallClaim {
 public:
  static std::optional<InstallClaim> take(UpdateSession& slot, UpdateDownload& download, std::string& failure) {
    std::lock_guard guard(slot.lock);
    if (!slot.download) {
      failure = "no download in progress";
      return std::nullopt;
    }
    if (slot.install == InstallState::checking) {
      failure = kInstallInProgress;
      return std::nullopt;
    }
    download = *slot.download;
    const InstallState before = std::exchange(slot.install, InstallState::checking);
    return InstallClaim(slot, before);
  }

  InstallClaim(InstallClaim&& other) noexcept
      : slot_(std::exchange(other.slot_, nullptr)), before_(other.before_) {}
  InstallClaim& operator=(InstallClaim&&) = delete;
  InstallClaim(const InstallClaim&) = delete;
  InstallClaim& operator=(const InstallClaim&) = delete;
  ~InstallClaim() { settle(before_); }

  // The installer runs: from now on until the exit, nothing may rewrite what it reads.
  void started() { settle(InstallState::started); }

 private:
  InstallClaim(UpdateSession& slot, InstallState before) : slot_(&slot), before_(before) {}

  void settle(InstallState state) {
    if (!slot_) return;
    std::lock_guard guard(slot_->lock);
    slot_->install = state;
    slot_ = nullptr;
  }

  UpdateSession* slot_;
  InstallState before_;
};

// A download that passed the checks that need no signature, with everything the signature
// check and the start need.
struct CheckedInstall {
  InstallClaim claim;
  UpdateDownload download;
  UniqueFd file;
  std::optional<StagedCopy> copy;  // signed installs only: what the check wrote
};

webshell::Result<CheckedInstall> check_download(UpdateSession& slot, bool stage_a_copy) {
  UpdateDownload download;
  std::string refusal;
  std::optional<InstallClaim> claim = InstallClaim::take(slot, download, refusal);
  if (!claim) return webshell::Failure{refusal};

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
  if (installer_kind(name) == InstallerKind::system_package && !desktop_installs_debian_packages()) {
    return webshell::Failure{kNoPackageInstaller};
  }

  std::optional<StagedCopy> copy;
  if (stage_a_copy) {
    auto made = StagedCopy::create(directory_fd.value().get(), directory, name);
    if (!made) return webshell::Failure{made.error()};
    copy.emplace(std::move(made).value());
  }
  return CheckedInstall{std::move(*claim), std::move(download), std::move(file), std::move(copy)};
}

// Any thread: reads the file once, verifying it and filling the copy with the same bytes.
webshell::Status verify(const CheckedInstall& checked, const UpdateSigner& signer,
                        const std::optional<std::string>& signature) {
  return check_installer_signature(checked.file.get(), checked.download.received, signer, signature,
                                   checked.copy ? checked.copy->writer() : -1);
}

// The permission bits of the sealed copy: readable by this user alone, and executable only
// as the download would have been.
mode_t copy_mode(InstallerKind kind, mode_t download_mode) {
  switch (kind) {
    case InstallerKind::appimage:
      return 0500;
    case InstallerKind::windows_setup:
      return 0400 | (download_mode & S_IXUSR);
    case InstallerKind::system_package:
      break;
  }
  return 0400;
}

webshell::Result<std::string> start(const webshell::AppHandle& app, CheckedInstall& checked) {
  const InstallerLaunch launch = installer_launch(checked.copy ? checked.copy->path() : checked.download.path);
  struct stat status {};
  const bool have_status = ::fstat(checked.file.get(), &status) == 0;
  // Without the execute bits the start below fails and reports why.
  if (launch.make_executable && have_status) (void)::fchmod(checked.file.get(), 0755);

  // An installer that runs itself is started from a descriptor on the file that was checked
  // (or on the copy the check wrote); the opener is handed a path, as it needs one.
  int program_fd = checked.file.get();
  UniqueFd copy_reader;
  if (checked.copy) {
    const auto kind = installer_kind(split_installer_path(checked.download.path).second);
    auto sealed = checked.copy->seal(copy_mode(kind, have_status ? status.st_mode : 0));
    if (!sealed) return webshell::Failure{sealed.error()};
    copy_reader = std::move(sealed).value();
    program_fd = copy_reader.get();
  }
  auto pid = webshell::spawn_process({.program = launch.program,
                                      .args = launch.args,
                                      .search_path = launch.search_path,
                                      .output = webshell::OutputStream::null_device,
                                      .program_fd = launch.search_path ? -1 : program_fd});
  if (!pid) return webshell::Failure{pid.error()};
  webshell::reap_when_done(pid.value());

  if (checked.copy) checked.copy->keep();
  checked.claim.started();
  schedule_exit(app, kExitDelay);
  return path_display_text(checked.download.path);
}

webshell::Result<std::string> hand_off(const webshell::AppHandle& app, UpdateSession& slot, const UpdateSigner* signer,
                                       const std::optional<std::string>& signature) {
  auto checked = check_download(slot, signer != nullptr);
  if (!checked) return webshell::Failure{checked.error()};
  if (signer) {
    if (auto verified = verify(checked.value(), *signer, signature); !verified) {
      return webshell::Failure{verified.error()};
    }
  }
  return start(app, checked.value());
}

// One signed install whose check runs in a worker thread.
struct InstallJob {
  webshell::AppHandle app;
  std::optional<CheckedInstall> checked;
  UpdateSigner signer;
  std::optional<std::string> signature;
  InstallAnswer done;
  webshell::Status verified;
};

void on_checked(GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
  auto* job = static_cast<InstallJob*>(g_task_get_task_data(G_TASK(result)));
  webshell::Result<std::string> outcome =
      job->verified ? start(job->app, *job->checked) : webshell::Result<std::string>(webshell::Failure{job->verified.error()});
  // The session is given back (or kept for the started installer) before the page hears of it.
  job->checked.reset();
  InstallAnswer done = std::move(job->done);
  done(std::move(outcome));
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

void korvi_update_install_signed_async(const webshell::AppHandle& app, UpdateSession& slot,
                                       const std::optional<std::string>& signature, InstallAnswer done) {
  const UpdateSigner* signer = built_in_signer();
  if (!signer) {
    done(hand_off(app, slot, nullptr, signature));
    return;
  }
  korvi_update_install_signed_by_async(app, slot, signature, *signer, std::move(done));
}

void korvi_update_install_signed_by_async(const webshell::AppHandle& app, UpdateSession& slot,
                                          const std::optional<std::string>& signature, const UpdateSigner& signer,
                                          InstallAnswer done) {
  auto checked = check_download(slot, true);
  if (!checked) {
    done(webshell::Failure{checked.error()});
    return;
  }
  auto job = std::make_unique<InstallJob>(
      InstallJob{app, std::move(checked).value(), signer, signature, std::move(done), webshell::Status{}});
  const auto task = webshell::GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, on_checked, nullptr));
  g_task_set_task_data(task.get(), job.release(), [](gpointer data) { delete static_cast<InstallJob*>(data); });
  // The page's other calls are answered meanwhile; begin and chunk are refused until it ends.
  g_task_run_in_thread(task.get(), [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* work = static_cast<InstallJob*>(data);
    work->verified = verify(*work->checked, work->signer, work->signature);
    g_task_return_boolean(running, TRUE);
  });
}

}  // namespace korvi::update
