// JSON text that crosses into a page. Every payload goes through these functions, so that no
// page-supplied byte can end a string literal or smuggle in script.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webshell {

// Compact JSON text of a value; invalid UTF-8 inside strings becomes U+FFFD, and every
// character outside printable ASCII is written as a \u escape.
std::string to_json_text(const nlohmann::json& value);

// A JSON (and JavaScript) string literal for arbitrary bytes, escaped as above.
std::string json_string_literal(std::string_view text);

// JSON text as a page's JSON.stringify writes it may hold \u escapes of lone surrogates,
// which are no Unicode text. Replaces each with \ufffd, keeping escaped pairs.
std::string replace_lone_surrogates(std::string_view json);

}  // namespace webshell
