// The shell's own wording (gettext msgids) for the engine's stock context-menu items: the
// engine ships no catalog for some of the shell's languages (Persian), so its labels would
// stay English there. Null for items whose label is not fixed: spelling suggestions (the
// word itself), toggles that name their state, and custom items.
#pragma once

#include <webkit2/webkit2.h>

namespace webshell {

const char* stock_item_msgid(WebKitContextMenuAction action);

}  // namespace webshell
