#include "shell/browser/downloads/download_names.h"

#include <glib.h>

#include <cstddef>

namespace webshell {
namespace {

constexpr std::size_t kMaxNameBytes = kDownloadNameLimit;

// Cuts at most `limit` bytes off the front of UTF-8 text without splitting a character.
std::string utf8_prefix(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The position where the extension starts (npos: none). A leading dot is no extension, and
// a ".tar" before the last suffix belongs to it.
std::size_t extension_start(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::string::npos;
  if (dot > 4 && name.compare(dot - 4, 4, ".tar") == 0) return dot - 4;
  return dot;
}

// Direction overrides can make "evil\u202Efdp.exe" look like "evilexe.pdf".
bool is_direction_control(gunichar c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string sanitise_download_name(std::string_view suggested) {
  std::string_view last = suggested;
  if (const std::size_t slash = last.find_last_of("/\\"); slash != std::string_view::npos)
    last = last.substr(slash + 1);

  // Invalid UTF-8 becomes U+FFFD so that the name can be shown; control characters go.
  g_autofree gchar* valid = g_utf8_make_valid(last.data(), static_cast<gssize>(last.size()));
  std::string cleaned;
  for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_iscntrl(c) || is_direction_control(c)) continue;
    cleaned.append(p, g_utf8_next_char(p) - p);
  }
  std::size_t begin = 0;
  while (begin < cleaned.size() && (cleaned[begin] == '.' || cleaned[begin] == ' ')) ++begin;
  std::size_t end = cleaned.size();
  while (end > begin && cleaned[end - 1] == ' ') --end;
  cleaned = cleaned.substr(begin, end - begin);
  if (cleaned.empty()) return "download";

  if (cleaned.size() > kMaxNameBytes) {
    const std::size_t ext = extension_start(cleaned);
    const std::string suffix = ext != std::string::npos && cleaned.size() - ext <= 32 ? cleaned.substr(ext) : "";
    cleaned = utf8_prefix(cleaned.substr(0, cleaned.size() - suffix.size()), kMaxNameBytes - suffix.size()) + suffix;
  }
  return cleaned;
}

std::string unclaimed_download_name(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  const std::size_t ext = extension_start(name);
  const std::string stem = ext == std::string::npos ? name : name.substr(0, ext);
  const std::string suffix = ext == std::string::npos ? "" : name.substr(ext);
  for (unsigned n = 1;; ++n) {
    const std::string mark = " (" + std::to_string(n) + ")";
    // The numbered name must still fit a file name.
    const std::size_t room = kMaxNameBytes > mark.size() + suffix.size() ? kMaxNameBytes - mark.size() - suffix.size() : 0;
    std::string candidate = utf8_prefix(stem, room) + mark + suffix;
    if (!taken(candidate)) return candidate;
  }
}

std::string download_directory() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && *dir) return dir;
  g_autofree gchar* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

}  // namespace webshell
