// A call as the relay posts it. Small calls cross as one string, a JSON header line and the
// body text after it: a single string crosses between the processes far faster than an
// object of many members. A call with a large flat body crosses as an object whose `args`
// the engine has already parsed.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/gobject_ptr.h"

namespace webshell {

struct CallMessage {
  std::optional<std::string> token;   // the document's token
  std::optional<std::string> href;    // the document's address
  std::optional<std::string> origin;  // the document's security origin
  bool top = false;                   // sent from the top-level frame
  bool relaxed = false;               // the document relaxed its document.domain
  std::string cmd;
  std::string body_kind = "json";  // "json" (JSON text), "bytes" (base64 text) or "flat" (`args`)
  // The body text ("json", "bytes") from `body_start` on, as the engine wrote it out: a body
  // of several MiB is read where it lies, never copied.
  std::shared_ptr<GBytes> text;
  size_t body_start = 0;
  GObjectPtr<JSCValue> args;  // the parsed flat object ("flat")

  std::string_view body() const;
};

// Whether the message is a call, and the call it carries when it is. A header that is no
// JSON object, or whose members have other types, leaves the members unset.
std::optional<CallMessage> read_call(JSCValue* message);

}  // namespace webshell
