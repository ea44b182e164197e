// How much memory the engine's processes may keep over a working day. The engine measures
// its processes itself and releases caches as they grow; a web process past the limit is
// ended, which the window answers with its crash page and a reload.
#pragma once

#include <webkit2/webkit2.h>

namespace webshell {

// For the network processes; before the first website data manager is made.
void apply_network_memory_limits();

// For the web processes of a context, given at its construction; the caller frees it.
WebKitMemoryPressureSettings* new_web_process_memory_limits();

// How soon the script engine collects garbage after a page made some; for the web processes
// started after this call. Values the user set are kept.
void apply_collector_pacing();

}  // namespace webshell
