// The shell's two document-start scripts, with the application's names filled in: the page
// API in the page's own world, and the relay in an isolated world of its own.
#pragma once

#include <string>

#include "shell/channel/page_api_names.h"

namespace webshell {

// The relay's script world and its message handler, which exist only in that world.
inline constexpr const char* kRelayWorld = "webshell-relay";
inline constexpr const char* kRelayHandler = "webshellChannel";

// Publishes window.<global> with core.invoke, event.* and app.*.
std::string page_api_script(const PageApiNames& names);

// Forwards the page API's calls to the channel with the document's own address and token.
std::string relay_script(const PageApiNames& names);

}  // namespace webshell
