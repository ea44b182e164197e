// Spelling in the page's text fields, in the user's languages and the application's own.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/runtime/context.h"

namespace webshell {

// Spell checking for `web_context`, with one dictionary per language: the languages of the
// user's locale and those the application shows its texts in, where one is installed.
// Reading the dictionaries takes a few tenths of a second on the main thread, which every
// step of the first load up to its commit waits on (the policy answers, the web process's
// start), so they are read once the first page of the context has committed, before any
// text field of it can take a key, and before that page's load has finished.
void enable_spell_checking(WebKitWebContext* web_context, const Context& context);

// For every view of such a context: the first of them to commit (or to finish) a load reads
// the dictionaries and turns spell checking on.
void read_dictionaries_once_committed(WebKitWebView* view);

}  // namespace webshell
