/*
 * Turns the body of a call into the value a command receives, choosing the way by the body's kind:
 * base64 text becomes bytes, a flat JavaScript object is read member by member, and anything else
 * is parsed as JSON text. JSON text that is too large or too deeply nested is refused before it is
 * parsed.
 */
#include "shell/channel/body_decoding.h"

#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

#include "shell/core/json_text.h"

namespace webshell {

std::string string_of(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

// A missing member, or one that is not a string, gives no value; nothing is converted.
std::optional<std::string> string_member(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::optional<std::string> out;
  if (jsc_value_is_string(value)) out = string_of(value);
  g_object_unref(value);
  return out;
}

bool true_member(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  const bool result = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  g_object_unref(value);
  return result;
}

namespace {

constexpr const char* kTooLarge = "the arguments are too large";
constexpr const char* kTooDeep = "the arguments are nested too deeply";

// The page's arguments as the relay hands them over: an object whose members are all null,
// booleans or strings (anything else crosses as JSON text; numbers too, so that they are
// judged as the page wrote them, not as the double they became).
Result<Json> flat_object_of(JSCValue* value) {
  if (!value || !jsc_value_is_object(value) || jsc_value_is_array(value)) return Failure{"the arguments are not valid JSON"};
  Json object = Json::object();
  gchar** names = jsc_value_object_enumerate_properties(value);
  bool flat = true;
  size_t size = 0;
  // Names and string values count towards the size. It is tested before each member, so copying
  // stops after the one that passes the limit.
  for (gchar** name = names; flat && size <= kMaxBodyBytes && name && *name; ++name) {
    size += strlen(*name);
    JSCValue* member = jsc_value_object_get_property(value, *name);
    if (jsc_value_is_null(member) || jsc_value_is_undefined(member))
      object[*name] = nullptr;
    else if (jsc_value_is_boolean(member))
      object[*name] = bool(jsc_value_to_boolean(member));
    else if (jsc_value_is_string(member))
      size += (object[*name] = string_of(member)).get_ref<const std::string&>().size();
    else
      flat = false;
    g_object_unref(member);
  }
  g_strfreev(names);
  // Tested before `flat`, so an oversized object is reported as too large.
  if (size > kMaxBodyBytes) return Failure{kTooLarge};
  if (!flat) return Failure{"the arguments are not valid JSON"};
  return object;
}

// Decoded as GLib decodes base64: what is not of its alphabet is skipped.
std::vector<std::uint8_t> base64_bytes(std::string_view text) {
  // The room g_base64_decode_step() asks for: 8 characters reserve 9 bytes and yield at most 6.
  // The resize then cuts the vector to the count really written.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  gint state = 0;
  guint save = 0;
  out.resize(g_base64_decode_step(text.data(), text.size(), out.data(), &state, &save));
  return out;
}

}  // namespace

// Brackets inside strings do not count. With limit 1, the text ["[",{}] reaches depth 1 at the
// first bracket, skips the quoted one and returns true at the brace, which makes 2.
bool nested_deeper_than(std::string_view json, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      // Malformed text can take the depth below zero; the parse that follows in decode_body()
      // rejects such text.
      --depth;
    }
  }
  return false;
}

Result<CommandBody> decode_body(const CallMessage& call) {
  if (call.body_kind == "bytes") {
    const std::string_view body = call.body();
    // The limit applies to the base64 text; the decoded bytes are about a quarter fewer.
    if (body.size() > kMaxBodyBytes) return Failure{kTooLarge};
    return CommandBody(Bytes{base64_bytes(body)});
  }
  if (call.body_kind == "flat") {
    Result<Json> value = flat_object_of(call.args.get());
    if (!value) return Failure{value.error()};
    return CommandBody(std::move(value).value());
  }
  const std::string_view body = call.body();
  if (body.size() > kMaxBodyBytes) return Failure{kTooLarge};
  if (nested_deeper_than(body, kMaxBodyDepth)) return Failure{kTooDeep};
  Json value = Json::parse(replace_lone_surrogates(body), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return Failure{"the arguments are not valid JSON"};
  return CommandBody(std::move(value));
}

}  // namespace webshell
