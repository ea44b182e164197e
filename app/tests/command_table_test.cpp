// The command table: one entry per command, its permission named after it, and bodies that
// answer after the dispatch has returned.
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvi::app {
namespace {

using webshell::Failure;
using webshell::Json;
using webshell::Result;

class NoBackend : public webshell::AppBackend {
 public:
  void emit(std::string_view, std::string) override {}
  void request_exit(int) override {}
  webshell::StateStore& state() override { return store; }
  webshell::StateStore store;
};

TEST(CommandTable, DeclaresTheSixCommandsWithTheirAllowPermissions) {
  std::vector<std::string> rows;
  for (const NativeCommand& command : native_commands()) {
    rows.push_back(std::string(command.name) + " " + std::string(command.permission));
    EXPECT_NE(command.run, nullptr) << command.name;
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "korvi_update_begin allow-korvi-update-begin",
                      "korvi_update_chunk allow-korvi-update-chunk",
                      "korvi_update_install allow-korvi-update-install",
                      "tts_available allow-tts-available",
                      "tts_speak allow-tts-speak",
                      "tts_stop allow-tts-stop",
                  }));
}

// What the page received, and how often.
struct Seen {
  int answers = 0;
  std::optional<Result<Json>> answer;
};

struct LaterTest : ::testing::Test {
  // Dispatches and drops the call at once, as the shell does when the handler returns.
  bool dispatch(const std::string& name, Json body) const {
    auto seen_now = seen;
    webshell::AnswerChannel channel([seen_now](Result<Json> answer) {
      ++seen_now->answers;
      seen_now->answer = std::move(answer);
    });
    webshell::CommandCall call{name, std::move(body), std::move(channel),
                               webshell::AppHandle(std::make_shared<NoBackend>())};
    return dispatch_command_with(bodies, call);
  }

  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  CommandBodies bodies;
  std::vector<Reply<void>> held;  // replies of bodies that have not answered yet
};

TEST_F(LaterTest, ABodyAnswersAfterTheDispatchHasReturned) {
  bodies.tts_speak = [this](const std::string&, const std::optional<std::string>&, float, Reply<void> reply) {
    held.push_back(std::move(reply));
  };
  ASSERT_TRUE(dispatch("tts_speak", Json{{"text", "hi"}}));
  EXPECT_EQ(seen->answers, 0) << "the call waits for its body";
  ASSERT_EQ(held.size(), 1u);
  held.front()(Failure{"no tts backend"});
  held.front()({});  // a second answer goes nowhere
  held.clear();
  EXPECT_EQ(seen->answers, 1);
  ASSERT_TRUE(seen->answer.has_value() && !seen->answer->ok());
  EXPECT_EQ(seen->answer->error(), "no tts backend");
}

TEST_F(LaterTest, ABodyThatDropsItsReplyStillAnswersTheCall) {
  bodies.tts_stop = [this](Reply<void> reply) { held.push_back(std::move(reply)); };
  ASSERT_TRUE(dispatch("tts_stop", Json::object()));
  EXPECT_EQ(seen->answers, 0);
  held.clear();
  EXPECT_EQ(seen->answers, 1);
  ASSERT_TRUE(seen->answer.has_value() && !seen->answer->ok());
  EXPECT_EQ(seen->answer->error(), "command was dropped without an answer");
}

TEST_F(LaterTest, AnAnswerGivenLaterKeepsItsValue) {
  Reply<bool> later;
  bodies.tts_available = [&later](Reply<bool> reply) { later = std::move(reply); };
  ASSERT_TRUE(dispatch("tts_available", Json::object()));
  EXPECT_EQ(seen->answers, 0);
  later(false);
  EXPECT_EQ(seen->answers, 1);
  ASSERT_TRUE(seen->answer.has_value() && seen->answer->ok());
  EXPECT_EQ(seen->answer->value(), Json(false));
}

}  // namespace
}  // namespace korvi::app

namespace korvi::app {
namespace {

// A signed install whose check runs elsewhere: the signature is taken as for the signed
// body, and the path arrives once the body answers.
TEST_F(LaterTest, ASignedInstallAnswersWhenItsCheckHasEnded) {
  auto backend = std::make_shared<NoBackend>();
  backend->store.manage(std::make_shared<update::UpdateSession>());
  Reply<std::string> later;
  std::optional<std::string> seen_signature;
  bodies.korvi_update_install_signed_async = [&](const webshell::AppHandle&, update::UpdateSession&,
                                                 const std::optional<std::string>& signature,
                                                 Reply<std::string> reply) {
    seen_signature = signature;
    later = std::move(reply);
  };
  webshell::AnswerChannel channel([seen = seen](Result<Json> answer) {
    ++seen->answers;
    seen->answer = std::move(answer);
  });
  webshell::CommandCall call{"korvi_update_install", Json{{"signature", "sig"}}, std::move(channel),
                             webshell::AppHandle(backend)};
  ASSERT_TRUE(dispatch_command_with(bodies, call));
  EXPECT_EQ(seen_signature, "sig");
  EXPECT_EQ(seen->answers, 0);
  later(std::string("/tmp/korvi-update/k.deb"));
  EXPECT_EQ(seen->answers, 1);
  ASSERT_TRUE(seen->answer.has_value() && seen->answer->ok());
  EXPECT_EQ(seen->answer->value(), Json("/tmp/korvi-update/k.deb"));
}

}  // namespace
}  // namespace korvi::app
