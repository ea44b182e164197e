// The shell's own page for a view whose page process ended: the panel stopped and is being
// loaded again, or, when it stopped twice in a short while, a button to load it again.
#pragma once

#include <string>

#include "shell/core/ui_texts.h"

namespace webshell {

enum class CrashRecovery { reloading, on_request };

// The whole HTML document for the page that was at `uri`. Texts taken from `uri` are escaped.
std::string render_crash_page(const std::string& uri, CrashRecovery recovery, const UiTexts& texts);

}  // namespace webshell
