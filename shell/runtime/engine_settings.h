// How the web engine renders, chosen for the machine it runs on: quick to show the panel and
// light on memory, without giving up the GPU where there is one.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace webshell {

// Whether this machine paints without a GPU: no DRM render node this user can open.
bool machine_paints_without_gpu();

// Settings the engine reads once per process. Call before the first web context is created,
// while the process has no threads of its own that read the environment.
void apply_process_settings();

// For each view's settings, before the view is created.
void apply_view_settings(WebKitSettings* settings);

// The languages pages are asked for: the user's, then the application's `fallback`.
void apply_page_languages(WebKitWebContext* web_context, const std::vector<std::string>& fallback);

// The engine's user agent with "<name>/<version>" at its end, so servers and support can tell
// the application and its version apart from a browser.
void apply_application_user_agent(WebKitSettings* settings, const std::string& name, const std::string& version);

}  // namespace webshell
