// The copy of a signed installer that is started in place of the download. The signature
// check writes it, piece by piece, with the very bytes it verifies, into a directory of its
// own (0700) inside the update directory that no update command ever names; once sealed it
// is read-only. Whatever later writes to the download, a page that begins again or the next
// start of the program, cannot change what the installer or the package opener reads.
#pragma once

#include <string>

#include "shell/core/result.h"
#include "update/file_io.h"

namespace korvi::update {

class StagedCopy {
 public:
  // An empty copy named `name` in a new directory "verified-<random>" inside the update
  // directory open at `directory_fd` (whose path is `directory`).
  static webshell::Result<StagedCopy> create(int directory_fd, const std::string& directory, const std::string& name);

  StagedCopy(StagedCopy&&) noexcept = default;
  StagedCopy& operator=(StagedCopy&&) = delete;
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;
  // Removes the copy and its directory unless kept.
  ~StagedCopy();

  // The descriptor the check writes the copy through; -1 once sealed.
  int writer() const { return writer_.get(); }
  const std::string& path() const { return path_; }

  // Gives the copy its final permission bits, closes the writer (an executable open for
  // writing cannot be started) and opens the copy for reading.
  webshell::Result<UniqueFd> seal(mode_t mode);

  // The installer was started from the copy: it stays.
  void keep() { kept_ = true; }

 private:
  StagedCopy(UniqueFd parent, std::string directory_name, UniqueFd directory, std::string name, UniqueFd writer,
             std::string path)
      : parent_(std::move(parent)),
        directory_name_(std::move(directory_name)),
        directory_(std::move(directory)),
        name_(std::move(name)),
        writer_(std::move(writer)),
        path_(std::move(path)) {}

  UniqueFd parent_;  // the update directory
  std::string directory_name_;
  UniqueFd directory_;
  std::string name_;
  UniqueFd writer_;
  std::string path_;
  bool kept_ = false;
};

}  // namespace korvi::update
