// The speech commands never hold up the main loop: with a `which` and a `spd-say -C` that each
// take 3 s, other calls are answered and timers run while a speech command waits for them.
// The test judges by the order of events; the gaps it measured are printed.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "speech/speech.h"
#include "speech/test_hooks.h"
#include "speech/tests/fake_programs.h"

namespace korvi::speech {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FakePrograms;
using testing::Invocation;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What happened while a slow command ran, in order.
struct Events {
  std::vector<std::string> order;
  Clock::time_point last_tick = Clock::now();
  Clock::duration longest_tick_gap{};
  std::vector<Clock::duration> other_answer_times;
};

// A 5 ms timer that notes the longest pause of the main loop while it runs.
guint start_ticking(Events& events) {
  events.last_tick = Clock::now();
  return g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        auto& e = *static_cast<Events*>(data);
        const Clock::time_point now = Clock::now();
        e.longest_tick_gap = std::max(e.longest_tick_gap, now - e.last_tick);
        e.last_tick = now;
        return G_SOURCE_CONTINUE;
      },
      &events);
}

// A cached tts_available: the other call, answered while the slow command waits.
void ask_availability(Events& events) {
  const Clock::time_point asked = Clock::now();
  tts_available([&events, asked](bool available) {
    events.other_answer_times.push_back(Clock::now() - asked);
    events.order.emplace_back(available ? "available" : "unavailable");
  });
}

bool iterate_until(const std::function<bool()>& done) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

class SpeechMainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_availability_cache_for_tests();
    programs_.install_client();
    ASSERT_TRUE(testing::available_now());
    programs_.clear_calls();
    programs_.slow_which(3);
    programs_.slow_cancels(3);
  }
  void TearDown() override { EXPECT_TRUE(testing::reap_all_children()); }

  // Asks for availability once while the slow `which` runs and once while the slow cancel
  // runs, then waits for the slow command's own answer.
  void answer_others_while(const bool& slow_answered) {
    const guint ticker = start_ticking(events_);
    ASSERT_TRUE(testing::wait_for_calls(programs_, 1));  // `which` has started
    EXPECT_FALSE(slow_answered);
    ask_availability(events_);
    ASSERT_TRUE(testing::wait_for_calls(programs_, 2));  // and after it, the cancel
    EXPECT_FALSE(slow_answered);
    ask_availability(events_);
    ASSERT_TRUE(iterate_until([&] { return slow_answered; }));
    g_source_remove(ticker);
  }

  void print_figures(const char* command) const {
    double slowest_other = 0;
    for (Clock::duration d : events_.other_answer_times) slowest_other = std::max(slowest_other, millis(d));
    std::printf("%s with a 3 s which and a 3 s cancel: other calls answered in at most %.3f ms; "
                "longest main-loop pause %.2f ms\n",
                command, slowest_other, millis(events_.longest_tick_gap));
  }

  FakePrograms programs_;
  Events events_;
};

TEST_F(SpeechMainLoop, OtherCallsAreAnsweredWhileSpeakWaitsForItsChildren) {
  bool answered = false;
  tts_speak("hello", std::nullopt, 1.0f, [&](const webshell::Status& status) {
    EXPECT_TRUE(status.ok()) << status.error();
    events_.order.emplace_back("speak");
    answered = true;
  });
  answer_others_while(answered);
  EXPECT_EQ(events_.order, (std::vector<std::string>{"available", "available", "speak"}));
  ASSERT_TRUE(testing::reap_all_children());
  EXPECT_EQ(programs_.calls(), (std::vector<Invocation>{{"which", "spd-say"}, {"spd-say", "-C"},
                                                        {"spd-say", "-r", "0", "--", "hello"}}));
  print_figures("tts_speak");
}

TEST_F(SpeechMainLoop, OtherCallsAreAnsweredWhileStopWaitsForItsChildren) {
  bool answered = false;
  tts_stop([&] {
    events_.order.emplace_back("stop");
    answered = true;
  });
  answer_others_while(answered);
  EXPECT_EQ(events_.order, (std::vector<std::string>{"available", "available", "stop"}));
  print_figures("tts_stop");
}

// The first availability probe waits for the slow `which` too, without holding the loop;
// calls that come meanwhile share its answer.
TEST_F(SpeechMainLoop, TheFirstAvailabilityProbeDoesNotHoldTheLoop) {
  reset_availability_cache_for_tests();
  int answers = 0;
  for (int i = 0; i < 3; ++i) tts_available([&](bool available) { answers += available; });
  bool ticked = false;
  g_timeout_add(
      5, [](gpointer data) -> gboolean { return *static_cast<bool*>(data) = true, G_SOURCE_REMOVE; }, &ticked);
  ASSERT_TRUE(iterate_until([&] { return ticked; }));
  EXPECT_EQ(answers, 0) << "the timer ran while the probe was still out";
  ASSERT_TRUE(iterate_until([&] { return answers == 3; }));
  EXPECT_EQ(programs_.calls(), (std::vector<Invocation>{{"which", "spd-say"}})) << "one probe for all three";
}

// Speech commands that come while one waits run after it, in their order, so that a
// cancel never overtakes the speech it is meant to stop.
TEST_F(SpeechMainLoop, SpeechCommandsKeepTheirOrder) {
  programs_.slow_which(0);
  programs_.slow_cancels(0);
  std::vector<std::string> answers;
  tts_speak("first", std::nullopt, 1.0f, [&](const webshell::Status&) { answers.emplace_back("first"); });
  tts_stop([&] { answers.emplace_back("stop"); });
  tts_speak("second", std::nullopt, 1.0f, [&](const webshell::Status&) { answers.emplace_back("second"); });
  ASSERT_TRUE(iterate_until([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "stop", "second"}));
  ASSERT_TRUE(testing::reap_all_children());
  // A started speech records its call in its own time, so only the probes, the cancels and
  // the last speech have a fixed place.
  std::vector<Invocation> calls = programs_.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), (Invocation{"spd-say", "-r", "0", "--", "second"}));
  std::erase_if(calls, [](const Invocation& call) { return call.size() > 2 && call[1] == "-r"; });
  EXPECT_EQ(calls, (std::vector<Invocation>{{"which", "spd-say"}, {"spd-say", "-C"}, {"which", "spd-say"},
                                            {"spd-say", "-C"}, {"which", "spd-say"}, {"spd-say", "-C"}}));
}

}  // namespace
}  // namespace korvi::speech
