// Files that pages offer for download: saved in the user's download folder under a name
// that replaces no existing file, with progress and outcome shown in the downloads area of
// the window that started them. Nothing downloaded is opened or run unless the user asks.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/core/ui_texts.h"

namespace webshell {

class DownloadsArea;

// Finds the downloads area of the window that shows `view`, or null.
using AreaLookup = std::function<DownloadsArea*(WebKitWebView* view)>;

// For every download of `context`; `texts` outlives the context.
void handle_downloads(WebKitWebContext* context, const UiTexts& texts, AreaLookup lookup);

}  // namespace webshell
