// Semantic versions: MAJOR.MINOR.PATCH with an optional "-pre" and "+build" part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace webshell {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;

  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

Result<SemVer> parse_semver(std::string_view text);

}  // namespace webshell
