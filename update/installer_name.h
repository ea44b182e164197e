// Turning the page's file name into a safe name for a file in the update directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvi::update {

inline constexpr std::size_t kMaxInstallerNameBytes = 128;

// The last path component of `filename` (slash and backslash both separate), with every
// byte but ASCII letters, digits, '-', '_' and '.' dropped and leading and trailing dots
// trimmed. Nothing when the result is empty or longer than kMaxInstallerNameBytes.
std::optional<std::string> installer_name(std::string_view filename);

}  // namespace korvi::update
