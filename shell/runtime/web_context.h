// The engine context of an application: per-user persistent website data, downloads, and
// the embedded-asset scheme.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/core/gobject_ptr.h"
#include "shell/core/result.h"
#include "shell/runtime/context.h"

namespace webshell {

// `context` and `texts` outlive the engine context.
Result<GObjectPtr<WebKitWebContext>> create_web_context(const Context& context, const UiTexts& texts);

}  // namespace webshell
