// The shell's built-in page facilities (application identity, events): each is listed once,
// with its handler, and the permission manifests are made from that same list.
#pragma once

#include <string_view>
#include <vector>

#include "shell/core/command.h"
#include "shell/permissions/permissions.h"

namespace webshell {

class WindowChannel;

inline bool is_facility_key(std::string_view key) { return key.substr(0, 7) == "plugin:"; }

// "core" with its set "default" (the groups' default sets), and one manifest per group.
// Only the facilities the shell implements carry permissions; the other groups' default
// sets are empty.
std::vector<Manifest> shell_manifests();

// Handles (and answers) the call when the shell implements the facility; false otherwise.
bool handle_facility(WindowChannel& channel, CommandCall& call);

}  // namespace webshell
