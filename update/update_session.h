// The update session that the three update commands share.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace korvi::update {

struct UpdateDownload {
  std::string path;            // the installer file, in the operating system's path bytes
  std::uint64_t total = 0;     // declared size; 0 when none was declared
  std::uint64_t received = 0;  // decoded bytes appended since the record was made
};

// Where the install stands. Once an install has begun checking, nothing may change the
// files it checks: a download that could be rewritten between the check and the start
// would run bytes nobody verified.
enum class InstallState {
  none,      // downloads may be begun and appended to
  checking,  // an install is checking the file; begin, chunk and other installs are refused
  started,   // an installer was started: begin and chunk are refused until the exit
};

// One per application, kept in the shell's state store.
struct UpdateSession {
  std::mutex lock;
  std::optional<UpdateDownload> download;  // the slot: empty when no download is in progress; guarded by `lock`
  InstallState install = InstallState::none;  // guarded by `lock`
};

}  // namespace korvi::update
