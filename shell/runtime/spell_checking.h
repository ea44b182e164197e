// Spelling in the page's text fields, in the user's languages and the application's own.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/runtime/context.h"

namespace webshell {

// Spell checking for `web_context`, with one dictionary per language: the languages of the
// user's locale and those the application shows its texts in, where one is installed.
// Reading the dictionaries takes a few tenths of a second on the main thread (the Persian
// one alone 0.3 s; the engine reads them nowhere else) and some 30 MiB, and the first load
// and its first frames wait on that thread. So checking is on from here, and the
// dictionaries are read when they are needed (see below).
void enable_spell_checking(WebKitWebContext* web_context, const Context& context);

// For every view of such a context: the dictionaries are read when a text field of one of
// its frames first takes the focus, or a while after its first finished load, whichever
// comes first.
void read_dictionaries_when_needed(WebKitWebView* view);

}  // namespace webshell
