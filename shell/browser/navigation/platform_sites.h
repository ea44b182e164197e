// Which sites a window counts as its own when the user follows a link: the addresses its
// permission table admits in that window (the application's sites, as the application
// configured them), and the host the window is on now. A link to any other site the user
// clicks leaves for the default browser; the shell itself names no site.
#pragma once

#include <string_view>

#include "shell/permissions/acl.h"

namespace webshell {

// Whether a link to `target` that the user followed in the window `label`, which shows
// `shown` now, opens in the default browser: a web address (http, https) with a host other
// than that of `shown`, that `table` admits to no command in that window.
bool leaves_for_browser(const ResolvedTable& table, std::string_view label, std::string_view target,
                        std::string_view shown);

}  // namespace webshell
