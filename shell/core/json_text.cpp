/*
 * Writes JSON values and raw text as ASCII-only JSON, and repairs surrogate escapes in JSON text
 * that already exists. The repair walks the text escape by escape and never parses it, so
 * everything else passes through unchanged.
 */
#include "shell/core/json_text.h"

namespace webshell {

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

std::string json_string_literal(std::string_view text) { return to_json_text(nlohmann::json(std::string(text))); }

namespace {

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
int escaped_unit(std::string_view json, size_t at) {
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return -1;
  int unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const char c = json[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace

std::string replace_lone_surrogates(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size();) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out += json[i++];
      continue;
    }
    const int unit = escaped_unit(json, i);
    if (unit < 0xD800 || unit > 0xDFFF) {  // any other escape, copied whole
      // Taking the backslash with its partner keeps an escaped backslash from lending its second
      // half to a following "u".
      out.append(json.substr(i, 2));
      i += 2;
      continue;
    }
    const int next = unit <= 0xDBFF ? escaped_unit(json, i + 6) : -1;
    if (next >= 0xDC00 && next <= 0xDFFF) {
      out.append(json.substr(i, 12));
      i += 12;
    } else {
      out += "\\ufffd";
      i += 6;
    }
  }
  return out;
}

}  // namespace webshell
