// What users expect of a browser window, added to every shell window: an error page with
// retry for failed loads, new windows sent to the default browser, downloads into the
// download folder, reload/zoom/print/full-screen keys and permission prompts.
#pragma once

#include <webkit2/webkit2.h>

namespace webshell {

class WebWindow;

// Once per window, after its view sits in the toplevel and before the first load.
void install_browser_behaviours(WebWindow& window);

// Once per engine context: downloads are announced by the context, not by the view.
void install_context_behaviours(WebKitWebContext* context);

}  // namespace webshell
