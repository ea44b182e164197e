// The native commands, each declared once: its name as the page calls it, the permission
// that grants it, and how the call reaches its body. The dispatcher matches calls against
// this table and the application's permission manifest and capability are made from it.
#pragma once

#include <span>
#include <string_view>

#include "app/dispatch_command.h"
#include "shell/core/command.h"

namespace korvi::app {

struct NativeCommand {
  std::string_view name;        // compared whole and byte for byte
  std::string_view permission;  // the allow permission that the capability grants
  // Takes the page arguments (and what the shell supplies) and runs the body. The call is
  // answered before this returns, or its answer is handed on to a body that answers later.
  void (*run)(const CommandBodies& bodies, webshell::CommandCall& call);
};

// The six commands, in the byte order of their names.
std::span<const NativeCommand> native_commands();

}  // namespace korvi::app
