// The shell's document-start scripts, with the application's names filled in: the page
// API and the domain guard in the page's own world, the relay in an isolated world of its own.
#pragma once

#include <string>

#include "shell/channel/page_api_names.h"

namespace webshell {

// The relay's script world and its message handler, which exist only in that world.
inline constexpr const char* kRelayWorld = "webshell-relay";
inline constexpr const char* kRelayHandler = "webshellChannel";

// Publishes window.<global> with core.invoke, event.* and app.*.
std::string page_api_script(const PageApiNames& names);

// Guards the document.domain setter of every frame's realm: a relaxation is reported to the
// top document's relay before it happens.
std::string domain_guard_script(const PageApiNames& names);

// Forwards the page API's calls to the channel with the document's own address and token.
std::string relay_script(const PageApiNames& names);

}  // namespace webshell
