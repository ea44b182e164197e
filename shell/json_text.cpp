/*
 * Writes JSON as compact ASCII text; invalid UTF-8 becomes a replacement character instead of
 * making dump throw.
 */
#include "shell/json_text.h"

namespace webshell {

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

std::string json_string_literal(std::string_view text) { return to_json_text(nlohmann::json(std::string(text))); }

}  // namespace webshell
