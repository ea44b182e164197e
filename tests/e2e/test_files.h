// Small file and text helpers the end-to-end tests share.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// A directory the run's environment names (run-under-display.sh sets them); fatal when unset.
std::string env_dir(const char* name);

// The whole file, or "" when it cannot be read.
std::string read_text(const std::string& path);

// Writes `text` as the whole file, making its folders first.
void write_text(const std::string& path, const std::string& text);

std::vector<std::string> lines_of(const std::string& text);

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace e2e
