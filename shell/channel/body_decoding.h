// Reading the relay's messages: their string members whole, and the call's argument body in
// the form it crossed in (raw bytes, a flat object of plain values, or JSON text).
#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <cstddef>
#include <string>
#include <string_view>

#include "shell/channel/call_message.h"
#include "shell/core/command.h"

namespace webshell {

// The whole string, read with its length: a U+0000 inside must not end it early.
std::string string_of(JSCValue* value);
std::optional<std::string> string_member(JSCValue* object, const char* name);
bool true_member(JSCValue* object, const char* name);

// Bounds of one call's body, well above what a page's calls carry (an update chunk is a few
// MiB of base64): a larger or deeper body is answered with a failure and never decoded, since
// walking a value nested without end (writing it out, copying it) would use up the stack.
inline constexpr size_t kMaxBodyBytes = size_t(64) << 20;  // of the body's text as sent
inline constexpr int kMaxBodyDepth = 256;                  // arrays and objects inside each other

// The argument body of a call.
Result<CommandBody> decode_body(const CallMessage& call);

// Whether the JSON text opens more than `limit` arrays and objects inside each other.
bool nested_deeper_than(std::string_view json, int limit);

}  // namespace webshell
