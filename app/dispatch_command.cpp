#include "app/dispatch_command.h"

#include <algorithm>
#include <string_view>

#include "app/command_table.h"

namespace korvi::app {

bool dispatch_command_with(const CommandBodies& bodies, webshell::CommandCall& call) {
  // The exact bytes of the name: no case folding, no trimming, no prefixes.
  const std::span<const NativeCommand> commands = native_commands();
  const auto command = std::find_if(commands.begin(), commands.end(),
                                    [&](const NativeCommand& c) { return c.name == std::string_view(call.name); });
  if (command == commands.end()) return false;
  command->run(bodies, call);
  return true;
}

}  // namespace korvi::app
