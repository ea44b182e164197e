// How the web engine renders, chosen for the machine it runs on: quick to show the panel and
// light on memory, without giving up the GPU where there is one.
#pragma once

#include <webkit2/webkit2.h>

namespace webshell {

// Whether this machine paints without a GPU: no DRM render node this user can open.
bool machine_paints_without_gpu();

// Settings the engine reads once per process. Call before the first web context is created,
// while the process has no threads of its own that read the environment.
void apply_process_settings();

// For each view's settings, before the view is created.
void apply_view_settings(WebKitSettings* settings);

}  // namespace webshell
