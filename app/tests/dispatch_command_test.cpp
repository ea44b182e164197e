#include "app/dispatch_command.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvi::app {
namespace {

using webshell::Bytes;
using webshell::CommandBody;
using webshell::Failure;
using webshell::Json;
using webshell::Result;

class FakeBackend : public webshell::AppBackend {
 public:
  void emit(std::string_view, std::string) override {}
  void request_exit(int) override {}
  webshell::StateStore& state() override { return store; }

  webshell::StateStore store;
};

std::string float_text(float value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

// What the bodies saw, one line per run, so that a table row can state it in full.
struct Trace {
  std::vector<std::string> lines;
  const update::UpdateSession* registered = nullptr;

  std::string slot(const update::UpdateSession& session) const {
    return &session == registered ? "slot" : "other slot";
  }
  std::string app(const webshell::AppHandle& handle) const {
    return handle.state<update::UpdateSession>().get() == registered ? "app" : "other app";
  }
};

CommandBodies recording_bodies(Trace& trace) {
  CommandBodies bodies;
  bodies.tts_available = [&trace](const Reply<bool>& reply) {
    trace.lines.emplace_back("tts_available()");
    reply(true);
  };
  bodies.tts_speak = [&trace](const std::string& text, const std::optional<std::string>& lang, float rate,
                              const Reply<void>& reply) {
    trace.lines.push_back("tts_speak(" + Json(text).dump() + ", " + (lang ? Json(*lang).dump() : "absent") + ", " +
                          float_text(rate) + ")");
    reply({});
  };
  bodies.tts_stop = [&trace](const Reply<void>& reply) {
    trace.lines.emplace_back("tts_stop()");
    reply({});
  };
  bodies.korvi_update_begin = [&trace](update::UpdateSession& slot, const std::string& filename,
                                       std::uint64_t total) -> Result<std::string> {
    trace.lines.push_back("korvi_update_begin(" + trace.slot(slot) + ", " + Json(filename).dump() + ", " +
                          std::to_string(total) + ")");
    return "/tmp/korvi-update/" + filename;
  };
  bodies.korvi_update_chunk = [&trace](const webshell::AppHandle& app, update::UpdateSession& slot,
                                       const std::string& data) -> Result<std::uint64_t> {
    trace.lines.push_back("korvi_update_chunk(" + trace.app(app) + ", " + trace.slot(slot) + ", " +
                          Json(data).dump() + ")");
    return std::uint64_t{18446744073709551615u};
  };
  bodies.korvi_update_install = [&trace](const webshell::AppHandle& app,
                                         update::UpdateSession& slot) -> Result<std::string> {
    trace.lines.push_back("korvi_update_install(" + trace.app(app) + ", " + trace.slot(slot) + ")");
    return std::string("/tmp/korvi-update/k.deb");
  };
  return bodies;
}

struct Outcome {
  bool handled = false;
  int answers = 0;  // while the call was alive
  std::optional<Result<Json>> answer;
};

CommandBody json_body(const char* text) { return Json::parse(text); }
CommandBody bytes_body() { return Bytes{{0x00, 0x7b, 0xff}}; }

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend->store.manage(session);
    trace.registered = session.get();
  }

  Outcome dispatch(const std::string& name, CommandBody body) {
    auto seen = std::make_shared<Outcome>();
    Outcome outcome;
    {
      webshell::AnswerChannel channel([seen](Result<Json> answer) {
        ++seen->answers;
        seen->answer = std::move(answer);
      });
      webshell::CommandCall call{name, std::move(body), std::move(channel), webshell::AppHandle(backend)};
      seen->handled = dispatch_command_with(bodies, call);
      // Taken while the call is alive: an unanswered channel answers when it is dropped.
      outcome = *seen;
    }
    // A handled call stays answered exactly once after everything holding it is gone.
    if (outcome.handled) {
      EXPECT_EQ(seen->answers, 1) << name;
    }
    return outcome;
  }

  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  std::shared_ptr<update::UpdateSession> session = std::make_shared<update::UpdateSession>();
  Trace trace;
  CommandBodies bodies = recording_bodies(trace);
};

struct AcceptedCase {
  const char* command;
  CommandBody body;
  const char* ran;     // the body's run as the trace shows it
  const char* answer;  // JSON text of the success value
};

TEST_F(DispatchTest, DecodesArgumentsRunsTheBodyAndAnswersItsValue) {
  const AcceptedCase cases[] = {
      {"tts_speak", json_body(R"({"text":"hi"})"), R"(tts_speak("hi", absent, 1))", "null"},
      {"tts_speak", json_body(R"({"text":"","lang":null,"rate":null})"), R"(tts_speak("", absent, 1))", "null"},
      {"tts_speak", json_body(R"({"text":"salam","lang":"fa-IR","rate":0.1})"),
       R"(tts_speak("salam", "fa-IR", 0.1))", "null"},
      {"tts_speak", json_body(R"({"text":"hi","lang":"","rate":2})"), R"(tts_speak("hi", "", 2))", "null"},
      {"tts_speak", json_body(R"({"text":"hi","rate":-7})"), R"(tts_speak("hi", absent, -7))", "null"},
      {"tts_speak", json_body(R"({"text":"hi","rate":1e300})"), R"(tts_speak("hi", absent, inf))", "null"},
      {"tts_speak", json_body(R"({"text":"hi","rate":-1e300})"), R"(tts_speak("hi", absent, -inf))", "null"},
      {"tts_speak", json_body(R"({"text":"hi","rate":3.4028235677973362e38})"),
       R"(tts_speak("hi", absent, 3.4028235e+38))", "null"},
      {"tts_speak", json_body(R"({"text":"hi","rate":3.4028235677973366e38})"), R"(tts_speak("hi", absent, inf))",
       "null"},
      {"tts_speak", json_body(R"({"text":"hi","rate":18446744073709551615})"),
       R"(tts_speak("hi", absent, 1.8446744e+19))", "null"},
      {"tts_speak", json_body(R"({"volume":3,"TEXT":"no","text":"yes","Lang":5})"), R"(tts_speak("yes", absent, 1))",
       "null"},
      {"tts_available", json_body("{}"), "tts_available()", "true"},
      {"tts_available", json_body("[1,2]"), "tts_available()", "true"},
      {"tts_available", bytes_body(), "tts_available()", "true"},
      {"tts_stop", json_body("null"), "tts_stop()", "null"},
      {"tts_stop", bytes_body(), "tts_stop()", "null"},
      {"korvi_update_begin", json_body(R"({"filename":"k.deb"})"), R"(korvi_update_begin(slot, "k.deb", 0))",
       R"("/tmp/korvi-update/k.deb")"},
      {"korvi_update_begin", json_body(R"({"filename":"k.deb","total":null,"extra":[]})"),
       R"(korvi_update_begin(slot, "k.deb", 0))", R"("/tmp/korvi-update/k.deb")"},
      {"korvi_update_begin", json_body(R"({"total":0,"filename":"k.deb"})"), R"(korvi_update_begin(slot, "k.deb", 0))",
       R"("/tmp/korvi-update/k.deb")"},
      {"korvi_update_begin", json_body(R"({"filename":"k.deb","total":18446744073709551615})"),
       R"(korvi_update_begin(slot, "k.deb", 18446744073709551615))", R"("/tmp/korvi-update/k.deb")"},
      {"korvi_update_begin", Json{{"filename", "k.deb"}, {"total", std::int64_t{42}}},
       R"(korvi_update_begin(slot, "k.deb", 42))", R"("/tmp/korvi-update/k.deb")"},
      {"korvi_update_chunk", json_body(R"({"data":"QUJD"})"), R"(korvi_update_chunk(app, slot, "QUJD"))",
       "18446744073709551615"},
      {"korvi_update_chunk", json_body(R"({"data":""})"), R"(korvi_update_chunk(app, slot, ""))",
       "18446744073709551615"},
      {"korvi_update_install", json_body(R"({"anything":1})"), "korvi_update_install(app, slot)",
       R"("/tmp/korvi-update/k.deb")"},
      {"korvi_update_install", bytes_body(), "korvi_update_install(app, slot)", R"("/tmp/korvi-update/k.deb")"},
  };
  for (const AcceptedCase& c : cases) {
    const std::string label = std::string(c.command) + " " + c.ran;
    trace.lines.clear();
    const Outcome outcome = dispatch(c.command, c.body);
    EXPECT_TRUE(outcome.handled) << label;
    EXPECT_EQ(outcome.answers, 1) << label;
    EXPECT_EQ(trace.lines, std::vector<std::string>{c.ran}) << label;
    ASSERT_TRUE(outcome.answer.has_value()) << label;
    ASSERT_TRUE(outcome.answer->ok()) << label << ": " << outcome.answer->error();
    EXPECT_EQ(outcome.answer->value().dump(), c.answer) << label;
  }
}

struct RejectedCase {
  const char* command;
  CommandBody body;
  const char* message;
};

TEST_F(DispatchTest, ArgumentFailuresAnswerTheWrappedTextWithoutRunningTheBody) {
  const RejectedCase cases[] = {
      {"tts_speak", json_body("{}"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"tts_speak", json_body("[]"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"tts_speak", json_body(R"(["text","hi"])"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"tts_speak", json_body(R"("text")"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"tts_speak", json_body(R"({"Text":"hi","text ":"hi"})"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"tts_speak", bytes_body(),
       "invalid args `text` for command `tts_speak`: command tts_speak expected a value for key text but the IPC "
       "call used a bytes payload"},
      {"tts_speak", json_body(R"({"text":5})"),
       "invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a string"},
      {"tts_speak", json_body(R"({"text":-3})"),
       "invalid args `text` for command `tts_speak`: invalid type: integer `-3`, expected a string"},
      {"tts_speak", json_body(R"({"text":1.5})"),
       "invalid args `text` for command `tts_speak`: invalid type: floating point `1.5`, expected a string"},
      {"tts_speak", json_body(R"({"text":null})"),
       "invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
      {"tts_speak", json_body(R"({"text":true})"),
       "invalid args `text` for command `tts_speak`: invalid type: boolean `true`, expected a string"},
      {"tts_speak", json_body(R"({"text":["hi"]})"),
       "invalid args `text` for command `tts_speak`: invalid type: sequence, expected a string"},
      {"tts_speak", json_body(R"({"text":{"value":"hi"}})"),
       "invalid args `text` for command `tts_speak`: invalid type: map, expected a string"},
      {"tts_speak", json_body(R"({"text":"hi","lang":false})"),
       "invalid args `lang` for command `tts_speak`: invalid type: boolean `false`, expected a string"},
      {"tts_speak", json_body(R"({"text":"hi","rate":"1.5"})"),
       R"(invalid args `rate` for command `tts_speak`: invalid type: string "1.5", expected f32)"},
      {"tts_speak", json_body(R"({"text":"hi","rate":"say \"fast\""})"),
       R"(invalid args `rate` for command `tts_speak`: invalid type: string "say \"fast\"", expected f32)"},
      {"tts_speak", json_body(R"({"text":"hi","rate":[1]})"),
       "invalid args `rate` for command `tts_speak`: invalid type: sequence, expected f32"},
      {"tts_speak", json_body(R"({"rate":"abc","lang":7,"text":"hi"})"),
       "invalid args `lang` for command `tts_speak`: invalid type: integer `7`, expected a string"},
      {"tts_speak", json_body(R"({"rate":"abc","lang":7})"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"korvi_update_begin", json_body("{}"),
       "invalid args `filename` for command `korvi_update_begin`: command korvi_update_begin missing required key "
       "filename"},
      {"korvi_update_begin", json_body(R"({"total":"x"})"),
       "invalid args `filename` for command `korvi_update_begin`: command korvi_update_begin missing required key "
       "filename"},
      {"korvi_update_begin", json_body(R"({"filename":7})"),
       "invalid args `filename` for command `korvi_update_begin`: invalid type: integer `7`, expected a string"},
      {"korvi_update_begin", bytes_body(),
       "invalid args `filename` for command `korvi_update_begin`: command korvi_update_begin expected a value for "
       "key filename but the IPC call used a bytes payload"},
      {"korvi_update_begin", json_body(R"({"filename":"k.deb","total":-1})"),
       "invalid args `total` for command `korvi_update_begin`: invalid value: integer `-1`, expected u64"},
      {"korvi_update_begin", json_body(R"({"filename":"k.deb","total":1.5})"),
       "invalid args `total` for command `korvi_update_begin`: invalid type: floating point `1.5`, expected u64"},
      {"korvi_update_begin", json_body(R"({"filename":"k.deb","total":2.0})"),
       "invalid args `total` for command `korvi_update_begin`: invalid type: floating point `2.0`, expected u64"},
      {"korvi_update_begin", json_body(R"({"filename":"k.deb","total":1e3})"),
       "invalid args `total` for command `korvi_update_begin`: invalid type: floating point `1000.0`, expected u64"},
      {"korvi_update_begin", json_body(R"({"filename":"k.deb","total":18446744073709551616})"),
       "invalid args `total` for command `korvi_update_begin`: invalid type: floating point "
       "`18446744073709551616.0`, expected u64"},
      {"korvi_update_begin", json_body(R"({"filename":"k.deb","total":"5"})"),
       R"(invalid args `total` for command `korvi_update_begin`: invalid type: string "5", expected u64)"},
      {"korvi_update_chunk", json_body(R"({"Data":"QUJD"})"),
       "invalid args `data` for command `korvi_update_chunk`: command korvi_update_chunk missing required key data"},
      {"korvi_update_chunk", json_body(R"({"data":null})"),
       "invalid args `data` for command `korvi_update_chunk`: invalid type: null, expected a string"},
      {"korvi_update_chunk", bytes_body(),
       "invalid args `data` for command `korvi_update_chunk`: command korvi_update_chunk expected a value for key "
       "data but the IPC call used a bytes payload"},
  };
  for (const RejectedCase& c : cases) {
    trace.lines.clear();
    const Outcome outcome = dispatch(c.command, c.body);
    EXPECT_TRUE(outcome.handled) << c.message;
    EXPECT_EQ(outcome.answers, 1) << c.message;
    EXPECT_TRUE(trace.lines.empty()) << c.message;
    ASSERT_TRUE(outcome.answer.has_value()) << c.message;
    ASSERT_FALSE(outcome.answer->ok()) << c.message;
    EXPECT_EQ(outcome.answer->error(), c.message);
  }
}

TEST_F(DispatchTest, NamesOtherThanTheSixAreLeftUnansweredForTheShell) {
  const std::string names[] = {
      "TTS_SPEAK", "tts_speak ", " tts_speak", "tts", "tts_", "", "tts_stap", "korvi_update_begiN",
      std::string("tts_stop\0", 9), "tts_speak\n", "plugin:event|listen", "korvi_update_installer",
  };
  for (const std::string& name : names) {
    const Outcome outcome = dispatch(name, json_body(R"({"text":"hi","filename":"k.deb","data":""})"));
    EXPECT_FALSE(outcome.handled) << name;
    EXPECT_EQ(outcome.answers, 0) << name;
  }
  EXPECT_TRUE(trace.lines.empty());
}

TEST_F(DispatchTest, BodyFailureTextsReachThePageUnchanged) {
  bodies.tts_speak = [](const std::string&, const std::optional<std::string>&, float, const Reply<void>& reply) {
    reply(Failure{"no tts backend"});
  };
  bodies.korvi_update_begin = [](update::UpdateSession&, const std::string&, std::uint64_t) -> Result<std::string> {
    return Failure{"bad installer name"};
  };
  bodies.korvi_update_chunk = [](const webshell::AppHandle&, update::UpdateSession&,
                                 const std::string&) -> Result<std::uint64_t> { return Failure{"bad base64"}; };
  bodies.korvi_update_install = [](const webshell::AppHandle&, update::UpdateSession&) -> Result<std::string> {
    return Failure{"No such file or directory (os error 2)"};
  };
  const RejectedCase cases[] = {
      {"tts_speak", json_body(R"({"text":"hi"})"), "no tts backend"},
      {"korvi_update_begin", json_body(R"({"filename":"../x"})"), "bad installer name"},
      {"korvi_update_chunk", json_body(R"({"data":"*"})"), "bad base64"},
      {"korvi_update_install", json_body("{}"), "No such file or directory (os error 2)"},
  };
  for (const RejectedCase& c : cases) {
    const Outcome outcome = dispatch(c.command, c.body);
    EXPECT_TRUE(outcome.handled) << c.command;
    EXPECT_EQ(outcome.answers, 1) << c.command;
    ASSERT_TRUE(outcome.answer.has_value() && !outcome.answer->ok()) << c.command;
    EXPECT_EQ(outcome.answer->error(), c.message);
  }
}

TEST_F(DispatchTest, WithoutAnUpdateSessionTheUpdateCommandsFailAndSpeechStillWorks) {
  backend = std::make_shared<FakeBackend>();  // a store with nothing registered
  for (const char* command : {"korvi_update_begin", "korvi_update_chunk", "korvi_update_install"}) {
    const Outcome outcome = dispatch(command, json_body(R"({"filename":"k.deb","data":"QUJD"})"));
    EXPECT_TRUE(outcome.handled) << command;
    EXPECT_EQ(outcome.answers, 1) << command;
    ASSERT_TRUE(outcome.answer.has_value() && !outcome.answer->ok()) << command;
    EXPECT_EQ(outcome.answer->error(), "no update session");
  }
  EXPECT_TRUE(trace.lines.empty());
  const Outcome spoken = dispatch("tts_speak", json_body(R"({"text":"hi"})"));
  ASSERT_TRUE(spoken.answer.has_value() && spoken.answer->ok());
}

TEST_F(DispatchTest, AMissingBodyIsAFailureAnswerNotACrash) {
  bodies = CommandBodies{};
  for (const char* command :
       {"tts_available", "tts_speak", "tts_stop", "korvi_update_begin", "korvi_update_chunk", "korvi_update_install"}) {
    const Outcome outcome = dispatch(command, json_body(R"({"text":"hi","filename":"k.deb","data":""})"));
    EXPECT_TRUE(outcome.handled) << command;
    EXPECT_EQ(outcome.answers, 1) << command;
    ASSERT_TRUE(outcome.answer.has_value() && !outcome.answer->ok()) << command;
    EXPECT_EQ(outcome.answer->error(), "command " + std::string(command) + " is not available");
  }
}

}  // namespace
}  // namespace korvi::app

namespace korvi::app {
namespace {

// A build with the vendor's key: install takes `signature` and runs the signed body only.
TEST_F(DispatchTest, WithASignedInstallBodyTheSignatureArgumentIsTakenAndPassedOn) {
  bodies.korvi_update_install_signed = [this](const webshell::AppHandle& app, update::UpdateSession& slot,
                                              const std::optional<std::string>& signature) -> Result<std::string> {
    trace.lines.push_back("korvi_update_install_signed(" + trace.app(app) + ", " + trace.slot(slot) + ", " +
                          (signature ? Json(*signature).dump() : "absent") + ")");
    return std::string("/tmp/korvi-update/k.deb");
  };
  const struct {
    CommandBody body;
    const char* ran;  // empty: refused before any body runs
    const char* answer;
  } cases[] = {
      {json_body(R"({"signature":"untrusted comment: x\n"})"),
       R"(korvi_update_install_signed(app, slot, "untrusted comment: x\n"))", R"("/tmp/korvi-update/k.deb")"},
      {json_body("{}"), "korvi_update_install_signed(app, slot, absent)", R"("/tmp/korvi-update/k.deb")"},
      {json_body(R"({"signature":null})"), "korvi_update_install_signed(app, slot, absent)",
       R"("/tmp/korvi-update/k.deb")"},
      {json_body(R"({"signature":5})"), "",
       "invalid args `signature` for command `korvi_update_install`: invalid type: integer `5`, expected a string"},
      {json_body(R"({"signature":["a"]})"), "",
       "invalid args `signature` for command `korvi_update_install`: invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) {
    trace.lines.clear();
    const Outcome outcome = dispatch("korvi_update_install", c.body);
    ASSERT_TRUE(outcome.answer.has_value()) << c.answer;
    if (*c.ran != '\0') {
      EXPECT_EQ(trace.lines, std::vector<std::string>{c.ran});
      ASSERT_TRUE(outcome.answer->ok()) << outcome.answer->error();
      EXPECT_EQ(outcome.answer->value().dump(), c.answer);
    } else {
      EXPECT_TRUE(trace.lines.empty()) << c.answer;
      ASSERT_FALSE(outcome.answer->ok());
      EXPECT_EQ(outcome.answer->error(), c.answer);
    }
  }
}

}  // namespace
}  // namespace korvi::app
