// Which installers are accepted, and how each kind is started.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvi::update {

enum class InstallerKind {
  windows_setup,   // .exe or .msi: run directly with the silent-update switches
  appimage,        // .appimage: made executable and run without arguments
  system_package,  // anything else (.deb): handed to the desktop's opener
};

// Whether the name, ignoring ASCII case, ends with .exe, .msi, .appimage or .deb.
bool has_installer_suffix(std::string_view name);

// The kind of an installer by its file name, ignoring ASCII case.
InstallerKind installer_kind(std::string_view file_name);

// How the installer at a path is started.
struct InstallerLaunch {
  std::string program;
  std::vector<std::string> args;
  bool search_path = false;      // true: `program` is looked up through PATH
  bool make_executable = false;  // set the file's permission bits to 0755 first
};

// The launch for the installer file at `path`, chosen by the kind of its file name.
InstallerLaunch installer_launch(const std::string& path);

}  // namespace korvi::update
