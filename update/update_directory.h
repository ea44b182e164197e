// The update directory "korvi-update" under the temporary directory, shared by all downloads.
// It usually sits in a directory every local user can write to, so before any installer file
// in it is created, appended to or started, the directory itself is opened without following
// a symbolic link and must belong to this user and be writable by nobody else; the files are
// then reached through that descriptor. When another user got to the name first (or it is
// ours but others may write into it), downloads go to a private directory of this user's
// instead, so that nobody can keep anyone else from updating.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "shell/core/result.h"
#include "update/file_io.h"

namespace korvi::update {

inline constexpr const char* kUnsafeUpdateDirectory = "unsafe update directory";
inline constexpr const char* kUnsafeTemporaryDirectory = "unsafe temporary directory";

// TMPDIR when set, unchanged; otherwise "/tmp".
std::string temporary_directory();

// The temporary directory joined with "korvi-update".
std::string update_directory_path();

// A directory that is ours alone, for a new download: "korvi-update" under the temporary
// directory (and its missing parents) when it is ours or can be made ours (it is created
// when missing, 0777 before the umask, with group and other write bits dropped), else
// "korvi-update-<uid>" when that is, else a new "korvi-update-<uid>-<random>" (0700). No
// installer file is ever created in a directory that another user owns or may write to. Fails with
// kUnsafeTemporaryDirectory (as below) or the operating-system error text of a failed
// creation.
struct DownloadDirectory {
  std::string path;
  UniqueFd fd;
};
webshell::Result<DownloadDirectory> open_download_directory();

// Opens an existing update directory. Fails with kUnsafeUpdateDirectory when it is a
// symbolic link, belongs to another user or is writable by group or others; with
// kUnsafeTemporaryDirectory when its parent belongs to another user (root aside) or may be
// written by others without the sticky bit; otherwise with the operating-system error text
// of the failed open. The same refusal of the temporary directory applies to
// open_download_directory.
webshell::Result<UniqueFd> open_update_directory(const std::string& directory);

// An installer path split into its directory and its file name, at the last "/".
std::pair<std::string, std::string> split_installer_path(std::string_view path);

}  // namespace korvi::update
