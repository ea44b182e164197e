// Taking a command's page arguments out of the call's body: exact key lookup in the body's
// top-level object, decoding to the argument's type, and the messages the page receives
// when an argument is missing or of the wrong kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/command.h"
#include "shell/core/result.h"

namespace korvi::app {

// The page arguments of one call. Every failure comes back already wrapped as
// "invalid args `{key}` for command `{command}`: {detail}".
class CommandArgs {
 public:
  // Both must outlive this object.
  CommandArgs(std::string_view command, const webshell::CommandBody& body) : command_(command), body_(body) {}

  // A string that must be present.
  webshell::Result<std::string> required_string(std::string_view key) const;
  // A string, absent when the member is missing or null.
  webshell::Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // Any JSON number, as the nearest 32-bit float; `fallback` when missing or null.
  webshell::Result<float> optional_f32(std::string_view key, float fallback) const;
  // A JSON integer from 0 to 2^64-1; `fallback` when missing or null.
  webshell::Result<std::uint64_t> optional_u64(std::string_view key, std::uint64_t fallback) const;

 private:
  // The member named `key`: null when the body has no such member, or a failure when the
  // body is a byte payload.
  webshell::Result<const webshell::Json*> member(std::string_view key) const;
  webshell::Failure wrap(std::string_view key, const std::string& detail) const;

  std::string_view command_;
  const webshell::CommandBody& body_;
};

// "invalid type: integer `5`, expected a string": what was found, and what was wanted.
std::string json_type_error(const webshell::Json& found, std::string_view expected);

// The nearest 32-bit float to `value`; beyond the float range, an infinity of the same sign.
float nearest_f32(double value);

}  // namespace korvi::app
