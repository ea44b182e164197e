// Pages that ask for a new window get the user's default browser instead: the shell keeps
// its one window, and only web addresses ever leave it.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace webshell {

// http and https addresses with a host; every other scheme stays refused.
bool opens_in_default_browser(std::string_view uri);

// Hands `uri` to the desktop's default handler through GIO (no command interpreter).
// Returns false, and starts nothing, for an address that opens_in_default_browser refuses.
bool open_in_default_browser(const std::string& uri, GtkWidget* near);

}  // namespace webshell
