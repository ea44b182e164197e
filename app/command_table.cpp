#include "app/command_table.h"

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "app/command_args.h"

namespace korvi::app {
namespace {

using webshell::AnswerChannel;
using webshell::CommandCall;
using webshell::Failure;
using webshell::Json;
using webshell::Result;

Failure missing_body(std::string_view command) {
  return Failure{"command " + std::string(command) + " is not available"};
}

// The shared update session that start-up registers: the update commands' `slot`, handed
// to their bodies by the table, never looked up by them.
Result<std::shared_ptr<update::UpdateSession>> update_session(const CommandCall& call) {
  std::shared_ptr<update::UpdateSession> session = call.app.state<update::UpdateSession>();
  if (!session) return Failure{"no update session"};
  return session;
}

// A body's outcome as the page receives it: a success value as JSON (none is `null`), a
// failure as its text.
template <class T>
Result<Json> as_answer(Result<T> outcome) {
  if (!outcome) return Failure{outcome.error()};
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return Json(std::move(outcome).value());
  }
}

// Hands the call's answer to a body that may answer later.
template <class T>
Reply<T> reply_to(CommandCall& call) {
  // Shared, since a Reply must be copyable; whoever drops the last copy unanswered rejects.
  auto answer = std::make_shared<AnswerChannel>(std::move(call.answer));
  return [answer](Result<T> outcome) { answer->answer(as_answer(std::move(outcome))); };
}

void run_tts_available(const CommandBodies& bodies, CommandCall& call) {
  if (!bodies.tts_available) return call.answer.answer(missing_body("tts_available"));
  bodies.tts_available(reply_to<bool>(call));
}

void run_tts_speak(const CommandBodies& bodies, CommandCall& call) {
  const CommandArgs args("tts_speak", call.body);
  Result<std::string> text = args.required_string("text");
  if (!text) return call.answer.reject(text.error());
  Result<std::optional<std::string>> lang = args.optional_string("lang");
  if (!lang) return call.answer.reject(lang.error());
  Result<float> rate = args.optional_f32("rate", 1.0f);
  if (!rate) return call.answer.reject(rate.error());
  if (!bodies.tts_speak) return call.answer.answer(missing_body("tts_speak"));
  bodies.tts_speak(text.value(), lang.value(), rate.value(), reply_to<void>(call));
}

void run_tts_stop(const CommandBodies& bodies, CommandCall& call) {
  if (!bodies.tts_stop) return call.answer.answer(missing_body("tts_stop"));
  bodies.tts_stop(reply_to<void>(call));
}

void run_korvi_update_begin(const CommandBodies& bodies, CommandCall& call) {
  Result<std::shared_ptr<update::UpdateSession>> slot = update_session(call);
  if (!slot) return call.answer.reject(slot.error());
  const CommandArgs args("korvi_update_begin", call.body);
  Result<std::string> filename = args.required_string("filename");
  if (!filename) return call.answer.reject(filename.error());
  Result<std::uint64_t> total = args.optional_u64("total", 0);
  if (!total) return call.answer.reject(total.error());
  if (!bodies.korvi_update_begin) return call.answer.answer(missing_body("korvi_update_begin"));
  call.answer.answer(as_answer(bodies.korvi_update_begin(*slot.value(), filename.value(), total.value())));
}

void run_korvi_update_chunk(const CommandBodies& bodies, CommandCall& call) {
  Result<std::shared_ptr<update::UpdateSession>> slot = update_session(call);
  if (!slot) return call.answer.reject(slot.error());
  const CommandArgs args("korvi_update_chunk", call.body);
  Result<std::string> data = args.required_string("data");
  if (!data) return call.answer.reject(data.error());
  if (!bodies.korvi_update_chunk) return call.answer.answer(missing_body("korvi_update_chunk"));
  call.answer.answer(as_answer(bodies.korvi_update_chunk(call.app, *slot.value(), data.value())));
}

void run_korvi_update_install(const CommandBodies& bodies, CommandCall& call) {
  Result<std::shared_ptr<update::UpdateSession>> slot = update_session(call);
  if (!slot) return call.answer.reject(slot.error());
  if (bodies.korvi_update_install_signed_async || bodies.korvi_update_install_signed) {
    const CommandArgs args("korvi_update_install", call.body);
    Result<std::optional<std::string>> signature = args.optional_string("signature");
    if (!signature) return call.answer.reject(signature.error());
    // The session lives as long as the application, so a body that answers later may keep it.
    if (bodies.korvi_update_install_signed_async)
      return bodies.korvi_update_install_signed_async(call.app, *slot.value(), signature.value(),
                                                      reply_to<std::string>(call));
    return call.answer.answer(
        as_answer(bodies.korvi_update_install_signed(call.app, *slot.value(), signature.value())));
  }
  if (!bodies.korvi_update_install) return call.answer.answer(missing_body("korvi_update_install"));
  call.answer.answer(as_answer(bodies.korvi_update_install(call.app, *slot.value())));
}

constexpr std::array<NativeCommand, 6> kNativeCommands{{
    {"korvi_update_begin", "allow-korvi-update-begin", &run_korvi_update_begin},
    {"korvi_update_chunk", "allow-korvi-update-chunk", &run_korvi_update_chunk},
    {"korvi_update_install", "allow-korvi-update-install", &run_korvi_update_install},
    {"tts_available", "allow-tts-available", &run_tts_available},
    {"tts_speak", "allow-tts-speak", &run_tts_speak},
    {"tts_stop", "allow-tts-stop", &run_tts_stop},
}};

}  // namespace

std::span<const NativeCommand> native_commands() { return kNativeCommands; }

}  // namespace korvi::app
