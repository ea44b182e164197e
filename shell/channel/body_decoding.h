// Reading the relay's messages: their string members whole, and the call's argument body in
// the form it crossed in (raw bytes, a flat object of plain values, or JSON text).
#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "shell/core/command.h"

namespace webshell {

// The whole string, read with its length: a U+0000 inside must not end it early.
std::string string_of(JSCValue* value);
std::optional<std::string> string_member(JSCValue* object, const char* name);
bool true_member(JSCValue* object, const char* name);

// The argument body of a call message.
Result<CommandBody> decode_body(JSCValue* message);

}  // namespace webshell
