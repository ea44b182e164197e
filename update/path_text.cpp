/*
 * Joins path pieces and turns raw path bytes into valid UTF-8. The conversion loses information:
 * two paths with different invalid bytes can give the same text, so the result must not be used to
 * open the file.
 */
#include "update/path_text.h"

namespace korvi::update {

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string path_display_text(std::string_view path) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(path.size());
  std::size_t i = 0;
  while (i < path.size()) {
    const auto lead = static_cast<unsigned char>(path[i]);
    if (lead < 0x80) {
      text.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Continuation bytes needed, and the range allowed for the first of them (which rules
    // out overlong forms, surrogates and code points above U+10FFFF).
    int needed = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      text.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    int matched = 0;
    while (matched < needed && next < path.size()) {
      const auto byte = static_cast<unsigned char>(path[next]);
      if (byte < low || byte > high) break;
      // Only the first continuation byte has a narrowed range; later ones may be anything from
      // 0x80 to 0xBF.
      low = 0x80;
      high = 0xBF;
      ++matched;
      ++next;
    }
    if (matched == needed) {
      text.append(path.substr(i, next - i));
    } else {
      text.append(kReplacement);
    }
    // The byte that broke a sequence is not consumed but read again as a lead: E2 82 41 gives one
    // U+FFFD and then "A". Since `next` is at least i + 1, the loop always advances.
    i = next;
  }
  return text;
}

}  // namespace korvi::update
