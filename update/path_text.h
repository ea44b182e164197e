// Paths as the update commands build them and as the page receives them.
#pragma once

#include <string>
#include <string_view>

namespace korvi::update {

// `name` appended to `directory` with one "/" between them; an empty directory gives `name`.
std::string join_path(std::string_view directory, std::string_view name);

// The path bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string path_display_text(std::string_view path);

}  // namespace korvi::update
