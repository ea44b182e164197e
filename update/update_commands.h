// The self-update commands: open a download, append base64 chunks, hand over to the installer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/core/app_handle.h"
#include "shell/core/result.h"
#include "update/signed_installer.h"
#include "update/update_session.h"

namespace korvi::update {

inline constexpr const char* kProgressEvent = "korvi://update-progress";
inline constexpr const char* kUnsafeInstallerFile = "unsafe installer file";
// The answer of begin and chunk while an install checks its file or after it started one
// (until the exit), and of an install while another one checks.
inline constexpr const char* kInstallInProgress = "update install in progress";

// Creates the installer file and a fresh download record; answers the file's path.
webshell::Result<std::string> korvi_update_begin(UpdateSession& slot, const std::string& filename,
                                                 std::uint64_t total);

// Appends one decoded chunk, emits the progress event; answers `received` after the chunk.
webshell::Result<std::uint64_t> korvi_update_chunk(const webshell::AppHandle& app, UpdateSession& slot,
                                                   const std::string& data);

// Checks the finished file, starts the installer and schedules the exit on the default main
// context; answers the path. In a build with the vendor's key it refuses with "update
// signature missing". A signed install checks the signature, and starts a copy of the
// installer that the check itself wrote (see staged_copy.h). The synchronous forms check
// on the calling thread: for tools and tests; the window uses the asynchronous ones below.
webshell::Result<std::string> korvi_update_install(const webshell::AppHandle& app, UpdateSession& slot);

// Whether this build carries the vendor's key, so that installs need the page's `signature`.
bool update_signature_required();

// As korvi_update_install, and in a build with the vendor's key the installer starts only
// when `signature` (the text of its minisign signature file) verifies against that key.
webshell::Result<std::string> korvi_update_install_signed(const webshell::AppHandle& app, UpdateSession& slot,
                                                          const std::optional<std::string>& signature);

// As korvi_update_install_signed with `signer` in place of the built-in key: for programs
// and tests that bring a key of their own.
webshell::Result<std::string> korvi_update_install_signed_by(const webshell::AppHandle& app, UpdateSession& slot,
                                                             const std::optional<std::string>& signature,
                                                             const UpdateSigner& signer);

// Receives the answer of an install whose signature is checked in a worker thread, on the
// main context once the check has ended.
using InstallAnswer = std::function<void(webshell::Result<std::string>)>;

// As korvi_update_install_signed, answering through `done`: the signature check, which
// reads the whole installer, runs in a worker so that the window goes on answering; begin,
// chunk and other installs are refused meanwhile. `slot` must outlive the answer. Without a
// built-in key it answers at once, as korvi_update_install does.
void korvi_update_install_signed_async(const webshell::AppHandle& app, UpdateSession& slot,
                                       const std::optional<std::string>& signature, InstallAnswer done);

// As korvi_update_install_signed_async with `signer` in place of the built-in key.
void korvi_update_install_signed_by_async(const webshell::AppHandle& app, UpdateSession& slot,
                                          const std::optional<std::string>& signature, const UpdateSigner& signer,
                                          InstallAnswer done);

}  // namespace korvi::update
