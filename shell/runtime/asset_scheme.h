// The embedded-asset scheme: app://localhost/<path> served from the application's asset
// table, and nothing else on that scheme.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/runtime/context.h"

namespace webshell {

// Registers the scheme on `web_context`, as a secure one. `context` outlives it.
void register_asset_scheme(WebKitWebContext* web_context, const Context& context);

}  // namespace webshell
