// The application's command handler: matches a page call to one of the six native commands,
// takes its arguments, runs its body on the calling (main) thread and answers the call (a
// signed install answers later, when its check ends).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/core/app_handle.h"
#include "shell/core/command.h"
#include "shell/core/result.h"
#include "update/update_session.h"

namespace korvi::app {

// The bodies behind the commands. The program uses the real ones; tests put in their own.
// A body left empty answers its command with a failure instead of running.
struct CommandBodies {
  std::function<bool()> tts_available;
  std::function<webshell::Status(const std::string& text, const std::optional<std::string>& lang, float rate)>
      tts_speak;
  std::function<void()> tts_stop;
  std::function<webshell::Result<std::string>(update::UpdateSession& slot, const std::string& filename,
                                               std::uint64_t total)>
      korvi_update_begin;
  std::function<webshell::Result<std::uint64_t>(const webshell::AppHandle& app, update::UpdateSession& slot,
                                                const std::string& data)>
      korvi_update_chunk;
  std::function<webshell::Result<std::string>(const webshell::AppHandle& app, update::UpdateSession& slot)>
      korvi_update_install;
  // Set in a build with the vendor's update key: korvi_update_install then takes the page
  // argument `signature` (a string, optional) and runs this body instead.
  std::function<webshell::Result<std::string>(const webshell::AppHandle& app, update::UpdateSession& slot,
                                               const std::optional<std::string>& signature)>
      korvi_update_install_signed;
  // When set, korvi_update_install takes `signature` as above and runs this body, which
  // answers through its last parameter once the signature check (in a worker) has ended.
  std::function<void(const webshell::AppHandle& app, update::UpdateSession& slot,
                     const std::optional<std::string>& signature,
                     std::function<void(webshell::Result<std::string>)> answer)>
      korvi_update_install_signed_async;
};

// The speech and update commands of the product.
const CommandBodies& product_command_bodies();

// Handles `call` with `bodies`. True when the name is one of the six commands, and the call
// has then been answered; false for any other name, leaving the call untouched.
bool dispatch_command_with(const CommandBodies& bodies, webshell::CommandCall& call);

// The handler registered with the shell: dispatch_command_with(product_command_bodies()).
bool dispatch_command(webshell::CommandCall& call);

}  // namespace korvi::app
