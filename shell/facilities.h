// The shell's built-in page facilities and their permission manifests.
#pragma once

#include <vector>

#include "shell/permissions.h"

namespace webshell {

// "core" with its set "default" (the groups' default sets), and one manifest per group.
// Only the facilities the shell implements carry permissions; the other groups' default
// sets are empty.
std::vector<Manifest> shell_manifests();

}  // namespace webshell
