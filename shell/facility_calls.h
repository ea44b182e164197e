// The shell's built-in page facilities: application identity and events.
#pragma once

#include <string_view>

#include "shell/command.h"

namespace webshell {

class WebWindow;

inline bool is_facility_key(std::string_view key) { return key.substr(0, 7) == "plugin:"; }

// Handles (and answers) the call when the shell implements the facility; false otherwise.
bool handle_facility(WebWindow& window, CommandCall& call);

}  // namespace webshell
