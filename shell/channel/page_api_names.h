// The names under which an application's page API appears in its documents. They are the
// application's own (its configuration names them), written once here for the page API
// script, the relay script and the channel's event delivery alike.
#pragma once

#include <string>

namespace webshell {

struct PageApiNames {
  std::string global;        // the page API object on `window`
  std::string event_prefix;  // the DOM events between the page API and the relay

  std::string call_event() const { return event_prefix + "_call"; }
  std::string reply_event() const { return event_prefix + "_reply"; }
  std::string event_event() const { return event_prefix + "_event"; }
};

}  // namespace webshell
