// Binds the dispatcher to the product's speech and update commands. Kept apart from the
// dispatcher itself so that its tests need neither.
#include "app/dispatch_command.h"
#include "speech/speech.h"
#include "update/update_commands.h"

namespace korvi::app {

const CommandBodies& product_command_bodies() {
  static const CommandBodies bodies{
      speech::tts_available, speech::tts_speak,         speech::tts_stop,
      update::korvi_update_begin, update::korvi_update_chunk, update::korvi_update_install,
  };
  return bodies;
}

bool dispatch_command(webshell::CommandCall& call) { return dispatch_command_with(product_command_bodies(), call); }

}  // namespace korvi::app
