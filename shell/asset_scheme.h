// The engine context: per-user persistent website data, and the embedded-asset scheme.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/gobject_ptr.h"
#include "shell/result.h"

namespace webshell {

class RuntimeImpl;

Result<GObjectPtr<WebKitWebContext>> create_web_context(RuntimeImpl& runtime);

}  // namespace webshell
