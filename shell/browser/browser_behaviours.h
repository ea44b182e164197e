// What users expect of a browser window, added to every shell window: an error page with
// retry for failed loads, new windows sent to the default browser, downloads into the
// download folder, reload/zoom/print/full-screen keys and permission prompts.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/core/ui_texts.h"
#include "shell/permissions/acl.h"

namespace webshell {

struct BrowserSetup {
  const ResolvedTable* acl;  // who may be prompted for permissions; outlives the view
  std::string label;         // the window's label, as the table names windows
  const UiTexts* texts;      // what the window says to its user; outlives the view
  bool developer_tools = false;  // the web inspector is available (the view's settings allow it)
  std::string data_dir;          // the application's per-user data; remembered choices go here
  bool owns_data_dir = true;     // false: remembered choices are read from there but kept in memory only
  std::string data_dir_problem;  // why the data directory cannot be written ("<path>: <reason>"); empty if it can
};

// Once per window, after its view sits in the toplevel and before the first load. The
// behaviours live as long as the view's widget.
void install_browser_behaviours(WebKitWebView* view, GtkWindow* window, const BrowserSetup& setup);

// Once per engine context: downloads are announced by the context, not by the view.
void install_context_behaviours(WebKitWebContext* context, const UiTexts& texts);

}  // namespace webshell
