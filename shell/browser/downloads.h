// Files that pages offer for download: saved in the user's download folder under a name
// that replaces no existing file, with progress and outcome shown in the window that
// started them. Nothing downloaded is ever opened or run.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/core/ui_texts.h"

namespace webshell {

class StatusOverlay;

// Finds the status strip of the window that shows `view`, or null.
using StatusLookup = std::function<StatusOverlay*(WebKitWebView* view)>;

// For every download of `context`; `texts` outlives the context.
void handle_downloads(WebKitWebContext* context, const UiTexts& texts, StatusLookup lookup);

}  // namespace webshell
