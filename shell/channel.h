// The page-to-native command channel. The page API (main world) hands calls as DOM events to
// a relay script in an isolated script world, which the page cannot reach; the relay adds
// what only it can know for sure (its document's address, whether it is the top frame, its
// document token) and posts to a message handler that exists only in that world.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace webshell {

class WebWindow;

inline constexpr const char* kRelayWorld = "webshell-relay";
inline constexpr const char* kRelayHandler = "webshellChannel";

void install_channel(WebWindow& window, WebKitUserContentManager* manager);

// Hands an event message (JSON text) to the page API of the document holding `token`;
// any other document the view shows by then gets nothing.
void deliver_to_document(WebWindow& window, const std::string& token, const std::string& message_json);

}  // namespace webshell
