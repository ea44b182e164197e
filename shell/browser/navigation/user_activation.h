// What the user did in a window lately (a click, a key, the context menu), for the things
// a page may do only right after one: starting a download, handing an address to the
// desktop. Each action lets one such thing happen, and only for a short time.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace webshell {

// Seconds an action counts for: the engine's own transient user activation lasts this long,
// and the shell never lets a page act on a click the engine has stopped counting.
inline constexpr double kUserActionSeconds = 5.0;

// Watches the user's actions in `window`, which shows `view`, for as long as the window lives.
void watch_user_actions(WebKitWebView* view, GtkWindow* window);

// Takes the user's latest action in the window of `view`, when it is recent and no earlier
// taker had it. False when there is none to take.
bool take_user_action(WebKitWebView* view);

// A control of the shell's own (a button, a menu item) was used in the window of `widget`:
// the action behind it is spent on it, so the page cannot use the same press for more.
void spend_user_action(GtkWidget* widget);

}  // namespace webshell
