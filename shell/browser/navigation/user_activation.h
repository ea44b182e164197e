// What the user did in a window lately (a click, a key, the context menu), for the things
// a page may do only right after one, such as starting a download.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace webshell {

// Seconds an action counts for: long enough for a page to start what the click asked for.
inline constexpr double kUserActionSeconds = 5.0;

// Watches the user's actions in `window`, which shows `view`, for as long as the view lives.
void watch_user_actions(WebKitWebView* view, GtkWindow* window);

// Takes the user's latest action in the window of `view`, when it is recent and no earlier
// taker had it: each action lets one thing happen. False when there is none to take.
bool take_user_action(WebKitWebView* view);

}  // namespace webshell
