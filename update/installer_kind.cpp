/*
 * Sorts an installer by the suffix of its file name and turns the result into a start command.
 * Suffixes are matched on an ASCII-lowered copy, so "Setup.EXE" and "setup.exe" are treated alike.
 * installer_launch cuts the directory off first, sorts what remains and builds the command from
 * text alone, without touching the file.
 */
#include "update/installer_kind.h"

#include <glib.h>

#include <array>

namespace korvi::update {
namespace {

// Only A to Z are lowered. File names hold no NUL, at which the copy would end.
std::string ascii_lower(std::string_view text) {
  g_autofree gchar* lowered = g_ascii_strdown(text.data(), static_cast<gssize>(text.size()));
  return lowered;
}

std::string_view file_name_of(std::string_view path) {
  // "/tmp/a.deb" gives "a.deb", and a path that ends in a slash gives an empty name.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool has_installer_suffix(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kSuffixes = {".exe", ".msi", ".appimage", ".deb"};
  const std::string lowered = ascii_lower(name);
  for (std::string_view suffix : kSuffixes) {
    if (lowered.ends_with(suffix)) return true;
  }
  return false;
}

InstallerKind installer_kind(std::string_view file_name) {
  const std::string lowered = ascii_lower(file_name);
  if (lowered.ends_with(".exe") || lowered.ends_with(".msi")) return InstallerKind::windows_setup;
  if (lowered.ends_with(".appimage")) return InstallerKind::appimage;
  // Sorting never rejects: "notes.txt" ends up here as well, so acceptance has to be asked of
  // has_installer_suffix.
  return InstallerKind::system_package;
}

InstallerLaunch installer_launch(const std::string& path) {
  switch (installer_kind(file_name_of(path))) {
    case InstallerKind::windows_setup:
      return {.program = path, .args = {"/S", "/UPDATE", "/R"}, .search_path = false, .make_executable = false};
    case InstallerKind::appimage:
      return {.program = path, .args = {}, .search_path = false, .make_executable = true};
    case InstallerKind::system_package:
      break;
  }
  return {.program = "xdg-open", .args = {path}, .search_path = true, .make_executable = false};
}

}  // namespace korvi::update
