// The self-update commands: open a download, append base64 chunks, hand over to the installer.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/app_handle.h"
#include "shell/core/result.h"
#include "update/update_session.h"

namespace korvi::update {

inline constexpr const char* kProgressEvent = "korvi://update-progress";

// Creates the installer file and a fresh download record; answers the file's path.
webshell::Result<std::string> korvi_update_begin(UpdateSession& slot, const std::string& filename,
                                                 std::uint64_t total);

// Appends one decoded chunk, emits the progress event; answers `received` after the chunk.
webshell::Result<std::uint64_t> korvi_update_chunk(const webshell::AppHandle& app, UpdateSession& slot,
                                                   const std::string& data);

// Checks the finished file, starts the installer and schedules the exit; answers the path.
webshell::Result<std::string> korvi_update_install(const webshell::AppHandle& app, UpdateSession& slot);

}  // namespace korvi::update
