// The engine context of an application: per-user persistent website data, downloads, and
// the embedded-asset scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/core/gobject_ptr.h"
#include "shell/core/result.h"
#include "shell/runtime/context.h"

namespace webshell {

// What this instance may do with the application's per-user data directory.
struct DataDirectory {
  std::string path;
  bool owned = false;   // this instance holds its lock: website data and remembered choices are kept there
  std::string problem;  // when it cannot be written: what, and the system's reason ("<path>: <reason>")
};

// `context` and `texts` outlive the engine context.
Result<GObjectPtr<WebKitWebContext>> create_web_context(const Context& context, const UiTexts& texts);

// The data directory of an engine context that create_web_context made (null for any other).
const DataDirectory* data_directory_of(WebKitWebContext* web_context);

}  // namespace webshell
