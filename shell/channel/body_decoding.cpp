#include "shell/channel/body_decoding.h"

#include <cmath>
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

// A number as JSON text writes it: integral values within the 64-bit ranges are integers,
// everything else a floating-point number.
Json number_of(double number) {
  if (std::isfinite(number) && std::trunc(number) == number) {
    if (number >= 0 && number < 18446744073709551616.0) return Json(static_cast<std::uint64_t>(number));
    if (number < 0 && number >= -9223372036854775808.0) return Json(static_cast<std::int64_t>(number));
  }
  return Json(number);
}

// The page's arguments as the relay hands them over: an object whose members are all null,
// booleans, numbers or strings (anything else crosses as JSON text).
Result<Json> flat_object_of(JSCValue* value) {
  if (!jsc_value_is_object(value) || jsc_value_is_array(value)) return Failure{"the arguments are not valid JSON"};
  Json object = Json::object();
  gchar** names = jsc_value_object_enumerate_properties(value);
  bool flat = true;
  for (gchar** name = names; flat && name && *name; ++name) {
    JSCValue* member = jsc_value_object_get_property(value, *name);
    if (jsc_value_is_null(member) || jsc_value_is_undefined(member))
      object[*name] = nullptr;
    else if (jsc_value_is_boolean(member))
      object[*name] = bool(jsc_value_to_boolean(member));
    else if (jsc_value_is_number(member))
      object[*name] = number_of(jsc_value_to_double(member));
    else if (jsc_value_is_string(member))
      object[*name] = string_of(member);
    else
      flat = false;
    g_object_unref(member);
  }
  g_strfreev(names);
  if (!flat) return Failure{"the arguments are not valid JSON"};
  return object;
}

}  // namespace

Result<CommandBody> decode_body(JSCValue* message) {
  const std::string kind = string_member(message, "bodyKind").value_or("json");
  if (kind == "bytes") {
    const std::string body = string_member(message, "body").value_or("");
    gsize length = 0;
    guchar* data = g_base64_decode(body.c_str(), &length);
    Bytes bytes{std::vector<std::uint8_t>(data, data + length)};
    g_free(data);
    return CommandBody(std::move(bytes));
  }
  if (kind == "flat") {
    JSCValue* args = jsc_value_object_get_property(message, "args");
    Result<Json> value = flat_object_of(args);
    g_object_unref(args);
    if (!value) return Failure{value.error()};
    return CommandBody(std::move(value).value());
  }
  Json value = Json::parse(replace_lone_surrogates(string_member(message, "body").value_or("null")), nullptr,
                           /*allow_exceptions=*/false);
  if (value.is_discarded()) return Failure{"the arguments are not valid JSON"};
  return CommandBody(std::move(value));
}

}  // namespace webshell
