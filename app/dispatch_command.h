// The application's command handler: matches a page call to one of the six native commands
// of the command table, takes its arguments, runs its body on the main thread and answers
// the call, at once or, for a body that answers later, when that body does.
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

// Where a body that answers later puts its outcome: once, on the main thread. A reply that
// is dropped unused answers the page with a failure.
template <class T>
using Reply = std::function<void(webshell::Result<T>)>;

// The bodies behind the commands. The program uses the real ones; tests put in their own.
// A body left empty answers its command with a failure instead of running.
struct CommandBodies {
  std::function<void(Reply<bool> reply)> tts_available;
  std::function<void(const std::string& text, const std::optional<std::string>& lang, float rate,
                     Reply<void> reply)>
      tts_speak;
  std::function<void(Reply<void> reply)> tts_stop;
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
  // When set, korvi_update_install takes `signature` as above and runs this body instead,
  // which answers through its last parameter once the signature check has ended.
  std::function<void(const webshell::AppHandle& app, update::UpdateSession& slot,
                     const std::optional<std::string>& signature, Reply<std::string> reply)>
      korvi_update_install_signed_async;
};

// The speech and update commands of the product.
const CommandBodies& product_command_bodies();

// Handles `call` with `bodies`. True when the name is one of the six commands; the call is
// then answered, or handed to a body that answers it later. False for any other name,
// leaving the call untouched.
bool dispatch_command_with(const CommandBodies& bodies, webshell::CommandCall& call);

// The handler registered with the shell: dispatch_command_with(product_command_bodies()).
bool dispatch_command(webshell::CommandCall& call);

}  // namespace korvi::app
