/*
 * Parses and prints semantic versions. The parser strips the optional parts from the end, build
 * first and then pre-release, until only the three numbers remain. Each part is checked as it is
 * cut, and the first bad one ends the parse with a failure.
 */
#include "shell/core/semver.h"

#include <charconv>

namespace webshell {
namespace {

// A numeric identifier: decimal digits, no leading zero unless it is "0".
bool parse_number(std::string_view text, std::uint64_t& out) {
  // Refuses "" and "01" but takes "0".
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // The digits are already checked, so what can still fail is a number too large for 64 bits.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  size_t length = 0;
  for (char c : text) {
    if (c == '.') {
      if (length == 0) return false;
      length = 0;
      continue;
    }
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
    ++length;
  }
  // Zero here means the text ended in a dot, as in "rc.".
  return length > 0;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + pre_release;
  if (!build.empty()) out += "+" + build;
  return out;
}

Result<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  // The build goes first because it may hold dashes: in "1.0.0+a-b" the dash belongs to the build,
  // not to a pre-release.
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build)) return Failure{"invalid build metadata"};
    text = text.substr(0, plus);
  }
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre_release)) return Failure{"invalid pre-release"};
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    const size_t dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return Failure{"expected three dot-separated numbers"};
    if (!parse_number(text.substr(0, dot), *parts[i])) return Failure{"invalid version number"};
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

}  // namespace webshell
