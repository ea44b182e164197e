#include "app/dispatch_command.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/command_args.h"

namespace korvi::app {
namespace {

using webshell::CommandCall;
using webshell::Failure;
using webshell::Json;
using webshell::Result;

// Runs one command: takes its arguments, runs its body and answers the call.
using Handler = void (*)(const CommandBodies&, CommandCall&);
using Run = Result<Json> (*)(const CommandBodies&, CommandCall&);

// A command whose body answers before it returns.
template <Run run>
void answered(const CommandBodies& bodies, CommandCall& call) {
  call.answer.answer(run(bodies, call));
}

Failure missing_body(std::string_view command) {
  return Failure{"command " + std::string(command) + " is not available"};
}

// The shared update session that start-up registers; the update commands' `slot`.
Result<std::shared_ptr<update::UpdateSession>> update_session(const CommandCall& call) {
  std::shared_ptr<update::UpdateSession> session = call.app.state<update::UpdateSession>();
  if (!session) return Failure{"no update session"};
  return session;
}

Result<Json> run_tts_available(const CommandBodies& bodies, CommandCall&) {
  if (!bodies.tts_available) return missing_body("tts_available");
  return Json(bodies.tts_available());
}

Result<Json> run_tts_speak(const CommandBodies& bodies, CommandCall& call) {
  const CommandArgs args("tts_speak", call.body);
  Result<std::string> text = args.required_string("text");
  if (!text) return Failure{text.error()};
  Result<std::optional<std::string>> lang = args.optional_string("lang");
  if (!lang) return Failure{lang.error()};
  Result<float> rate = args.optional_f32("rate", 1.0f);
  if (!rate) return Failure{rate.error()};
  if (!bodies.tts_speak) return missing_body("tts_speak");
  if (webshell::Status spoken = bodies.tts_speak(text.value(), lang.value(), rate.value()); !spoken)
    return Failure{spoken.error()};
  return Json(nullptr);
}

Result<Json> run_tts_stop(const CommandBodies& bodies, CommandCall&) {
  if (!bodies.tts_stop) return missing_body("tts_stop");
  bodies.tts_stop();
  return Json(nullptr);
}

Result<Json> run_korvi_update_begin(const CommandBodies& bodies, CommandCall& call) {
  Result<std::shared_ptr<update::UpdateSession>> slot = update_session(call);
  if (!slot) return Failure{slot.error()};
  const CommandArgs args("korvi_update_begin", call.body);
  Result<std::string> filename = args.required_string("filename");
  if (!filename) return Failure{filename.error()};
  Result<std::uint64_t> total = args.optional_u64("total", 0);
  if (!total) return Failure{total.error()};
  if (!bodies.korvi_update_begin) return missing_body("korvi_update_begin");
  Result<std::string> path = bodies.korvi_update_begin(*slot.value(), filename.value(), total.value());
  if (!path) return Failure{path.error()};
  return Json(std::move(path).value());
}

Result<Json> run_korvi_update_chunk(const CommandBodies& bodies, CommandCall& call) {
  Result<std::shared_ptr<update::UpdateSession>> slot = update_session(call);
  if (!slot) return Failure{slot.error()};
  const CommandArgs args("korvi_update_chunk", call.body);
  Result<std::string> data = args.required_string("data");
  if (!data) return Failure{data.error()};
  if (!bodies.korvi_update_chunk) return missing_body("korvi_update_chunk");
  Result<std::uint64_t> received = bodies.korvi_update_chunk(call.app, *slot.value(), data.value());
  if (!received) return Failure{received.error()};
  return Json(received.value());
}

Result<Json> run_korvi_update_install(const CommandBodies& bodies, CommandCall& call) {
  Result<std::shared_ptr<update::UpdateSession>> slot = update_session(call);
  if (!slot) return Failure{slot.error()};
  if (bodies.korvi_update_install_signed) {
    const CommandArgs args("korvi_update_install", call.body);
    Result<std::optional<std::string>> signature = args.optional_string("signature");
    if (!signature) return Failure{signature.error()};
    Result<std::string> path = bodies.korvi_update_install_signed(call.app, *slot.value(), signature.value());
    if (!path) return Failure{path.error()};
    return Json(std::move(path).value());
  }
  if (!bodies.korvi_update_install) return missing_body("korvi_update_install");
  Result<std::string> path = bodies.korvi_update_install(call.app, *slot.value());
  if (!path) return Failure{path.error()};
  return Json(std::move(path).value());
}

// A signed install answers when its signature check, run in a worker, has ended.
void handle_korvi_update_install(const CommandBodies& bodies, CommandCall& call) {
  if (!bodies.korvi_update_install_signed_async) return answered<&run_korvi_update_install>(bodies, call);
  Result<std::shared_ptr<update::UpdateSession>> slot = update_session(call);
  if (!slot) return call.answer.answer(Failure{slot.error()});
  const CommandArgs args("korvi_update_install", call.body);
  Result<std::optional<std::string>> signature = args.optional_string("signature");
  if (!signature) return call.answer.answer(Failure{signature.error()});
  // The session lives as long as the application; the answer channel goes with the body.
  auto answer = std::make_shared<webshell::AnswerChannel>(std::move(call.answer));
  bodies.korvi_update_install_signed_async(call.app, *slot.value(), signature.value(),
                                           [answer](Result<std::string> path) {
                                             if (!path) return answer->answer(Failure{path.error()});
                                             answer->answer(Json(std::move(path).value()));
                                           });
}

// Keyed by the exact bytes of the name: no case folding, no trimming, no prefixes.
const std::unordered_map<std::string_view, Handler>& handlers() {
  static const std::unordered_map<std::string_view, Handler> table{
      {"tts_available", &answered<&run_tts_available>},
      {"tts_speak", &answered<&run_tts_speak>},
      {"tts_stop", &answered<&run_tts_stop>},
      {"korvi_update_begin", &answered<&run_korvi_update_begin>},
      {"korvi_update_chunk", &answered<&run_korvi_update_chunk>},
      {"korvi_update_install", &handle_korvi_update_install},
  };
  return table;
}

}  // namespace

bool dispatch_command_with(const CommandBodies& bodies, CommandCall& call) {
  const auto entry = handlers().find(std::string_view(call.name));
  if (entry == handlers().end()) return false;
  entry->second(bodies, call);
  return true;
}

}  // namespace korvi::app
