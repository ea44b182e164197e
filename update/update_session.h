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

// One per application, kept in the shell's state store.
struct UpdateSession {
  std::mutex lock;
  std::optional<UpdateDownload> download;  // the slot: empty when no download is in progress; guarded by `lock`
};

}  // namespace korvi::update
