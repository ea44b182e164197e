// The self-update commands: open a download, append base64 chunks, hand over to the installer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/core/app_handle.h"
#include "shell/core/result.h"
#include "update/signed_installer.h"
#include "update/update_session.h"

namespace korvi::update {

inline constexpr const char* kProgressEvent = "korvi://update-progress";
inline constexpr const char* kUnsafeInstallerFile = "unsafe installer file";

// Creates the installer file and a fresh download record; answers the file's path.
webshell::Result<std::string> korvi_update_begin(UpdateSession& slot, const std::string& filename,
                                                 std::uint64_t total);

// Appends one decoded chunk, emits the progress event; answers `received` after the chunk.
webshell::Result<std::uint64_t> korvi_update_chunk(const webshell::AppHandle& app, UpdateSession& slot,
                                                   const std::string& data);

// Checks the finished file, starts the installer and schedules the exit; answers the path.
// In a build with the vendor's key it refuses with "update signature missing".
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

}  // namespace korvi::update
