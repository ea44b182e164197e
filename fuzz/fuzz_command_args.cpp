// dispatch_command_with on arbitrary calls: a name chosen by the first byte, and the rest
// as the argument body, either parsed as JSON (when it parses) or passed as a raw byte
// payload. Fake bodies record what reached them. Every matched call must be answered exactly
// once, with the body's outcome when the arguments decode, and with the wrapped argument
// failure of the first faulty argument otherwise; nothing may throw.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/command_args.h"
#include "app/dispatch_command.h"

namespace {

using korvi::app::CommandBodies;
using webshell::Failure;
using webshell::Json;
using webshell::Result;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

class FakeBackend : public webshell::AppBackend {
 public:
  void emit(std::string_view, std::string) override {}
  void request_exit(int) override {}
  webshell::StateStore& state() override { return store; }

  webshell::StateStore store;
};

// The first input byte.
struct Selector {
  std::string name;
  bool bytes_payload;     // pass the rest as a raw byte payload instead of JSON
  bool session;           // start-up registered the update session
  bool bodies_fail;       // every body answers with a failure
  bool bodies_missing;    // no bodies at all
};

const char* const kNames[] = {
    "tts_available", "tts_speak", "tts_stop", "korvi_update_begin", "korvi_update_chunk", "korvi_update_install",
    "TTS_SPEAK",     "tts_speak ", "tts",     "korvi_update_begiN",
};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];
constexpr std::size_t kKnownNames = 6;

Selector select(std::uint8_t byte) {
  return {kNames[(byte & 0x0F) % kNameCount], (byte & 0x10) != 0, (byte & 0x20) == 0, (byte & 0x40) != 0,
          (byte & 0x80) != 0};
}

// What one body run received, as text.
struct Run {
  std::string command;
  std::string text;
  std::optional<std::string> lang;
  float rate = 0;
  std::uint64_t total = 0;
};

Run run_of(std::string command, std::string text = {}, std::optional<std::string> lang = {}, float rate = 0,
           std::uint64_t total = 0) {
  return {std::move(command), std::move(text), std::move(lang), rate, total};
}

constexpr const char* kBodyFailure = "the body failed";

CommandBodies fake_bodies(std::vector<Run>& runs, bool fail) {
  CommandBodies bodies;
  bodies.tts_available = [&runs](const korvi::app::Reply<bool>& reply) {
    runs.push_back(run_of("tts_available"));
    reply(true);
  };
  bodies.tts_speak = [&runs, fail](const std::string& text, const std::optional<std::string>& lang, float rate,
                                   const korvi::app::Reply<void>& reply) {
    runs.push_back(run_of("tts_speak", text, lang, rate));
    reply(fail ? webshell::Status(Failure{kBodyFailure}) : webshell::Status());
  };
  bodies.tts_stop = [&runs](const korvi::app::Reply<void>& reply) {
    runs.push_back(run_of("tts_stop"));
    reply({});
  };
  bodies.korvi_update_begin = [&runs, fail](korvi::update::UpdateSession&, const std::string& filename,
                                            std::uint64_t total) -> Result<std::string> {
    runs.push_back(run_of("korvi_update_begin", filename, {}, 0, total));
    if (fail) return Failure{kBodyFailure};
    return "/tmp/korvi-update/" + filename;
  };
  bodies.korvi_update_chunk = [&runs, fail](const webshell::AppHandle&, korvi::update::UpdateSession&,
                                            const std::string& data) -> Result<std::uint64_t> {
    runs.push_back(run_of("korvi_update_chunk", data));
    if (fail) return Failure{kBodyFailure};
    return static_cast<std::uint64_t>(data.size());
  };
  bodies.korvi_update_install = [&runs, fail](const webshell::AppHandle&,
                                              korvi::update::UpdateSession&) -> Result<std::string> {
    runs.push_back(run_of("korvi_update_install"));
    if (fail) return Failure{kBodyFailure};
    return std::string("/tmp/korvi-update/k.deb");
  };
  return bodies;
}

// The member `key` of a JSON body, or null.
const Json* member(const Json& body, const char* key) {
  if (!body.is_object()) return nullptr;
  const auto found = body.find(key);
  return found == body.end() ? nullptr : &*found;
}

// What the page should see for a call whose arguments decoded: either the success value, or
// the failure of the first faulty argument, checked by its wrapper and type word.
struct Expectation {
  bool decodes = true;
  std::string failing_key;
  std::string detail_start;  // of the failure detail
  std::string detail_end;
  Run run;  // what the body receives when the arguments decode
};

void fail_on(Expectation& e, const char* key, std::string start, std::string end = "") {
  if (!e.decodes) return;  // only the first faulty argument counts
  e.decodes = false;
  e.failing_key = key;
  e.detail_start = std::move(start);
  e.detail_end = std::move(end);
}

void expect_string(Expectation& e, const Json* value, const char* key, bool required, std::string& out,
                   std::optional<std::string>* optional_out, const std::string& command) {
  if (!value || (!required && value->is_null())) {
    if (required) fail_on(e, key, "command " + command + " missing required key " + key);
    return;
  }
  if (!value->is_string()) return fail_on(e, key, "invalid type: ", ", expected a string");
  if (optional_out)
    *optional_out = value->get<std::string>();
  else
    out = value->get<std::string>();
}

Expectation expect(const std::string& command, const webshell::CommandBody& body) {
  Expectation e;
  e.run.command = command;
  const char* keys[3] = {};
  if (command == "tts_speak") {
    keys[0] = "text", keys[1] = "lang", keys[2] = "rate";
  } else if (command == "korvi_update_begin") {
    keys[0] = "filename", keys[1] = "total";
  } else if (command == "korvi_update_chunk") {
    keys[0] = "data";
  }
  if (!keys[0]) return e;
  if (std::holds_alternative<webshell::Bytes>(body)) {
    fail_on(e, keys[0],
            "command " + command + " expected a value for key " + keys[0] + " but the IPC call used a bytes payload");
    return e;
  }
  const Json& json = std::get<Json>(body);
  if (command == "tts_speak") {
    expect_string(e, member(json, "text"), "text", true, e.run.text, nullptr, command);
    expect_string(e, member(json, "lang"), "lang", false, e.run.text, &e.run.lang, command);
    const Json* rate = member(json, "rate");
    e.run.rate = 1.0f;
    if (rate && !rate->is_null()) {
      if (rate->is_number_unsigned())
        e.run.rate = static_cast<float>(rate->get<std::uint64_t>());
      else if (rate->is_number_integer())
        e.run.rate = static_cast<float>(rate->get<std::int64_t>());
      else if (rate->is_number_float())
        e.run.rate = korvi::app::nearest_f32(rate->get<double>());
      else
        fail_on(e, "rate", "invalid type: ", ", expected f32");
    }
  } else if (command == "korvi_update_begin") {
    expect_string(e, member(json, "filename"), "filename", true, e.run.text, nullptr, command);
    const Json* total = member(json, "total");
    if (total && !total->is_null()) {
      if (total->is_number_unsigned())
        e.run.total = total->get<std::uint64_t>();
      else if (total->is_number_integer() && total->get<std::int64_t>() >= 0)
        e.run.total = static_cast<std::uint64_t>(total->get<std::int64_t>());
      else if (total->is_number_integer())
        fail_on(e, "total", "invalid value: integer `-", "`, expected u64");
      else
        fail_on(e, "total", "invalid type: ", ", expected u64");
    }
  } else {
    expect_string(e, member(json, "data"), "data", true, e.run.text, nullptr, command);
  }
  return e;
}

bool same_rate(float a, float b) { return a == b || (a != a && b != b); }

bool same_run(const Run& a, const Run& b) {
  return a.command == b.command && a.text == b.text && a.lang == b.lang && same_rate(a.rate, b.rate) &&
         a.total == b.total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Selector selector = select(data[0]);
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  webshell::CommandBody body;
  if (selector.bytes_payload) {
    body = webshell::Bytes{std::vector<std::uint8_t>(data + 1, data + size)};
  } else {
    Json json = Json::parse(rest.begin(), rest.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return -1;  // not JSON: nothing the shell would hand over
    body = std::move(json);
  }
  const webshell::CommandBody body_copy = body;

  auto backend = std::make_shared<FakeBackend>();
  if (selector.session) backend->store.manage(std::make_shared<korvi::update::UpdateSession>());
  std::vector<Run> runs;
  const CommandBodies bodies = selector.bodies_missing ? CommandBodies{} : fake_bodies(runs, selector.bodies_fail);

  int answers = 0;
  std::optional<Result<Json>> answer;
  bool handled = false;
  {
    webshell::AnswerChannel channel([&answers, &answer](Result<Json> outcome) {
      ++answers;
      answer = std::move(outcome);
    });
    webshell::CommandCall call{selector.name, std::move(body), std::move(channel),
                               webshell::AppHandle(backend)};
    handled = korvi::app::dispatch_command_with(bodies, call);
    check(answers == (handled ? 1 : 0), "a matched call is answered before dispatch returns, others are not");
  }
  // The channel is gone now: an unanswered one answers when dropped, an answered one never again.
  check(answers == 1, "every call is answered exactly once");

  bool known = false;
  for (std::size_t i = 0; i < kKnownNames; ++i) known = known || selector.name == kNames[i];
  check(handled == known, "exactly the six names are handled");
  if (!handled) {
    check(runs.empty(), "an unknown name runs nothing");
    return 0;
  }

  const std::string& command = selector.name;
  const Expectation e = expect(command, body_copy);
  const bool update = starts_with(command, "korvi_update_");
  check(runs.size() <= 1, "a body runs at most once");

  check(answer.has_value(), "the answer was kept");
  if (update && !selector.session) {
    check(runs.empty() && !answer->ok() && answer->error() == "no update session", "no session, no body");
    return 0;
  }
  if (!e.decodes) {
    check(runs.empty(), "a faulty argument stops the call before the body");
    check(!answer->ok(), "a faulty argument is a failure");
    const std::string wrapper = "invalid args `" + e.failing_key + "` for command `" + command + "`: ";
    const std::string& text = answer->error();
    check(starts_with(text, wrapper), "the failure names the first faulty argument");
    const std::string_view detail = std::string_view(text).substr(wrapper.size());
    check(starts_with(detail, e.detail_start) && ends_with(detail, e.detail_end), "the failure detail");
    return 0;
  }
  if (selector.bodies_missing) {
    check(!answer->ok() && answer->error() == "command " + command + " is not available", "a missing body");
    return 0;
  }
  check(runs.size() == 1 && same_run(runs[0], e.run), "the body got the decoded arguments");
  const bool can_fail = command != "tts_available" && command != "tts_stop";
  if (selector.bodies_fail && can_fail) {
    check(!answer->ok() && answer->error() == kBodyFailure, "a body's failure text goes to the page unchanged");
    return 0;
  }
  check(answer->ok(), "a body's success is a success");
  const Json& value = answer->value();
  if (command == "tts_available") check(value == Json(true), "tts_available answers the boolean");
  if (command == "tts_speak" || command == "tts_stop") check(value.is_null(), "no value is null");
  if (command == "korvi_update_begin") check(value == Json("/tmp/korvi-update/" + e.run.text), "the path");
  if (command == "korvi_update_chunk") check(value == Json(e.run.text.size()), "the count");
  if (command == "korvi_update_install") check(value == Json("/tmp/korvi-update/k.deb"), "the path");
  return 0;
}
