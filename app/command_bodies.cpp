// Binds the dispatcher to the product's speech and update commands. Kept apart from the
// dispatcher itself so that its tests need neither.
#include "app/dispatch_command.h"
#include "speech/speech.h"
#include "update/update_commands.h"

namespace korvi::app {

const CommandBodies& product_command_bodies() {
  static const CommandBodies bodies = [] {
    CommandBodies made{
        .tts_available = [](const Reply<bool>& reply) { speech::tts_available([reply](bool available) { reply(available); }); },
        .tts_speak =
            [](const std::string& text, const std::optional<std::string>& lang, float rate, const Reply<void>& reply) {
              speech::tts_speak(text, lang, rate, [reply](webshell::Status status) { reply(std::move(status)); });
            },
        .tts_stop = [](const Reply<void>& reply) { speech::tts_stop([reply] { reply({}); }); },
        .korvi_update_begin = update::korvi_update_begin,
        .korvi_update_chunk = update::korvi_update_chunk,
        .korvi_update_install = update::korvi_update_install,
        .korvi_update_install_signed = nullptr,
        .korvi_update_install_signed_async = nullptr,
    };
    // With the vendor's key built in, the page's signature travels with the install, and
    // the window answers other calls while it is checked.
    if (update::update_signature_required()) {
      made.korvi_update_install_signed = update::korvi_update_install_signed;
      made.korvi_update_install_signed_async = update::korvi_update_install_signed_async;
    }
    return made;
  }();
  return bodies;
}

bool dispatch_command(webshell::CommandCall& call) { return dispatch_command_with(product_command_bodies(), call); }

}  // namespace korvi::app
