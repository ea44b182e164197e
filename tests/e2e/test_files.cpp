/*
 * Thin helpers over GLib and the standard streams that keep no state between calls.
 */
#include "test_files.h"

#include <glib.h>

#include <fstream>
#include <sstream>

namespace e2e {

std::string env_dir(const char* name) {
  const char* value = g_getenv(name);
  // An empty value counts as unset, and g_error aborts, so the return below never sees null.
  if (!value || !*value) g_error("%s is not set; run the tests through run-under-display.sh", name);
  return value;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  g_autofree gchar* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0700);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": the last newline adds no fourth entry.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace e2e
