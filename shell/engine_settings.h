// Engine settings that decide how quickly the window shows the panel and how much memory
// the engine keeps for it.
#pragma once

#include <webkit2/webkit2.h>

namespace webshell {

// For the shared web context, before any view exists.
void apply_context_settings(WebKitWebContext* context);

// For each view's settings, before the view is created.
void apply_view_settings(WebKitSettings* settings);

}  // namespace webshell
