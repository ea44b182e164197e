// Opening the page's context menu at a point of the view, and the word selection that the
// engine's spelling items need: it offers "Ignore Spelling" and "Learn Spelling" only for a
// selected word.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace webshell {

// A script body for an isolated world: in the element that has the focus (inside frames of
// the page's origin too), selects the word at a collapsed caret of a text field or of
// editable content. Evaluates to whether it selected one.
const std::string& select_word_at_caret_script();

// A JavaScript function `(doc, el) => bool` that selects the word at the caret of `el`,
// a text field or editable content of `doc`: what the script above calls.
extern const char* const kSelectWordAtCaretFunction;

// A right-button press and release at (x, y) of the view, as the pointer would give them
// (marked as sent, so that they can be told from the pointer's own): the engine opens the
// menu of what is there, at that place.
void press_context_button(WebKitWebView* view, double x, double y);

}  // namespace webshell
