#include "app/command_args.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

namespace korvi::app {
namespace {

using webshell::Failure;
using webshell::Json;
using webshell::Result;

// Shortest text that reads back as the same double, always with a decimal point or exponent
// so that it cannot be mistaken for an integer.
std::string float_text(double value) {
  std::array<char, 64> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), ec == std::errc() ? end : buffer.data());
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      // Quoted and escaped as JSON; a byte that is not UTF-8 is shown as U+FFFD.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unexpected value";
}

}  // namespace

std::string json_type_error(const Json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

float nearest_f32(double value) {
  // Halfway between FLT_MAX and the next power of two: from here on, rounding to nearest
  // gives an infinity. (2^128 - 2^103, exact in a double.)
  constexpr double kOverflow = static_cast<double>(FLT_MAX) + 0x1p103;
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value >= kOverflow) return std::numeric_limits<float>::infinity();
  if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
  // Converting a value outside the float range is undefined, even when it would round to
  // FLT_MAX; keep the conversion itself within range.
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

Failure CommandArgs::wrap(std::string_view key, const std::string& detail) const {
  return Failure{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + detail};
}

Result<const Json*> CommandArgs::member(std::string_view key) const {
  if (std::holds_alternative<webshell::Bytes>(body_))
    return wrap(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  const Json& body = std::get<Json>(body_);
  if (!body.is_object()) return static_cast<const Json*>(nullptr);
  const auto found = body.find(key);
  return found == body.end() ? nullptr : &*found;
}

Result<std::string> CommandArgs::required_string(std::string_view key) const {
  Result<const Json*> found = member(key);
  if (!found) return Failure{found.error()};
  const Json* value = found.value();
  if (!value)
    return wrap(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  if (!value->is_string()) return wrap(key, json_type_error(*value, "a string"));
  return value->get<std::string>();
}

Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  Result<const Json*> found = member(key);
  if (!found) return Failure{found.error()};
  const Json* value = found.value();
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return wrap(key, json_type_error(*value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

Result<float> CommandArgs::optional_f32(std::string_view key, float fallback) const {
  Result<const Json*> found = member(key);
  if (!found) return Failure{found.error()};
  const Json* value = found.value();
  if (!value || value->is_null()) return fallback;
  // Integers are rounded straight to float: going through a double first could round twice.
  switch (value->type()) {
    case Json::value_t::number_unsigned:
      return static_cast<float>(value->get<std::uint64_t>());
    case Json::value_t::number_integer:
      return static_cast<float>(value->get<std::int64_t>());
    case Json::value_t::number_float:
      return nearest_f32(value->get<double>());
    default:
      return wrap(key, json_type_error(*value, "f32"));
  }
}

Result<std::uint64_t> CommandArgs::optional_u64(std::string_view key, std::uint64_t fallback) const {
  Result<const Json*> found = member(key);
  if (!found) return Failure{found.error()};
  const Json* value = found.value();
  if (!value || value->is_null()) return fallback;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    // The right kind of value, out of range.
    const std::int64_t signed_value = value->get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
    return wrap(key, "invalid value: integer `" + std::to_string(signed_value) + "`, expected u64");
  }
  return wrap(key, json_type_error(*value, "u64"));
}

}  // namespace korvi::app
