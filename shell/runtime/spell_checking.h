// Spelling in the page's text fields, in the user's languages and the application's own.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/runtime/context.h"

namespace webshell {

// Spell checking for `web_context`, with one dictionary per language: the languages of the
// user's locale and those the application shows its texts in, where one is installed.
// Reading the dictionaries takes a few tenths of a second on the main thread (the Persian
// one alone 0.3 s), and the first load waits on that thread at every step (the policy
// answers, the web process's start, the document's commit). So they are read once the
// context's first load has finished; a word typed before then is checked when it is next
// edited.
void enable_spell_checking(WebKitWebContext* web_context, const Context& context);

// For every view of such a context: the first of them to finish a load reads the
// dictionaries and turns spell checking on.
void read_dictionaries_after_first_load(WebKitWebView* view);

}  // namespace webshell
