// Spelling in the page's text fields, in the user's languages and the application's own.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/runtime/context.h"

namespace webshell {

// Turns spell checking on for `web_context` with one dictionary per language: the languages
// of the user's locale and those the application shows its texts in, where one is installed.
void enable_spell_checking(WebKitWebContext* web_context, const Context& context);

}  // namespace webshell
