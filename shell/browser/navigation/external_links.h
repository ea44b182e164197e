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

// Called on the main thread when no program could take an address that
// open_in_default_browser accepted; `near` is still alive.
using BrowserMissing = void (*)(GtkWidget* near, const std::string& uri);
void set_browser_missing_handler(BrowserMissing handler);

}  // namespace webshell
