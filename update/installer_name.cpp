#include "update/installer_name.h"

namespace korvi::update {
namespace {

bool is_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

}  // namespace

std::optional<std::string> installer_name(std::string_view filename) {
  // Separators are ASCII and every byte of a multi-byte UTF-8 character is >= 0x80, so
  // working on bytes splits and filters exactly as working on characters would.
  const std::size_t separator = filename.find_last_of("/\\");
  if (separator != std::string_view::npos) filename.remove_prefix(separator + 1);

  std::string name;
  name.reserve(filename.size());
  for (char c : filename) {
    if (is_name_byte(c)) name.push_back(c);
  }

  const std::size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) return std::nullopt;
  const std::size_t last = name.find_last_not_of('.');
  name = name.substr(first, last - first + 1);

  if (name.size() > kMaxInstallerNameBytes) return std::nullopt;
  return name;
}

}  // namespace korvi::update
