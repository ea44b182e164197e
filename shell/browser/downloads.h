// Files that pages offer for download: saved in the user's download folder under a name
// that replaces no existing file, with progress and outcome shown in the window that
// started them. Nothing downloaded is ever opened or run.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace webshell {

class StatusOverlay;

// Finds the status strip of the window that shows `view`, or null.
using StatusLookup = std::function<StatusOverlay*(WebKitWebView* view)>;

// For every download of `context`.
void handle_downloads(WebKitWebContext* context, StatusLookup lookup);

}  // namespace webshell
