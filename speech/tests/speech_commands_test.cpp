// The speech commands against real child processes: recording stand-ins for `spd-say` and
// `which` on a temporary PATH show which programs ran, with which arguments, in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "shell/core/os_error.h"
#include "speech/speech.h"
#include "speech/test_hooks.h"
#include "speech/tests/fake_programs.h"

namespace korvi::speech {
namespace {

using namespace std::string_literals;
using testing::FakePrograms;
using testing::Invocation;
using testing::available_now;
using testing::speak_now;
using testing::stop_now;

// The record one lookup leaves. Speak and stop look the client up anew on each call, so this opens
// the expected log of nearly every test here.
const Invocation kProbe{"which", "spd-say"};
const Invocation kCancel{"spd-say", "-C"};

// Builds the record expected from a speech by putting the program name in front of its arguments.
// The list is taken by value, so the insert changes only this copy.
Invocation speech(std::vector<std::string> args) {
  args.insert(args.begin(), "spd-say");
  return args;
}

// The count is in copies of the piece, not bytes: a three-byte piece repeated 400 times gives 1200
// bytes but 400 characters.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class SpeechCommands : public ::testing::Test {
 protected:
  void SetUp() override { reset_availability_cache_for_tests(); }
  void TearDown() override { EXPECT_TRUE(testing::reap_all_children()) << "child processes were left running"; }

  // The calls once every started process has ended and been collected.
  std::vector<Invocation> settled_calls() {
    // A speak returns without waiting for the speech it started, so the log may still lack that
    // record until the child has ended. EXPECT is used because ASSERT cannot appear in a function
    // that returns a value.
    EXPECT_TRUE(testing::reap_all_children());
    return programs_.calls();
  }

  // Starts out with `which` but no client, which MissingClientMeansNoBackend relies on; the other
  // tests install one themselves.
  FakePrograms programs_;
};

TEST_F(SpeechCommands, RateBecomesTheClientsRateArgument) {
  programs_.install_client();
  // The argument is (rate - 1) * 100, rounded and held between -90 and 100. Halves round away from
  // zero: 1.125 gives 12.5 and so 13, 0.875 gives -12.5 and so -13. A rate of 7 would give 600 and
  // is held at 100, 0 would give -100 and is held at -90, and NaN counts as normal speed.
  const std::pair<float, const char*> cases[] = {
      {2.0f, "100"}, {7.0f, "100"}, {1.5f, "50"}, {1.25f, "25"}, {1.125f, "13"}, {1.0f, "0"},
      {0.875f, "-13"}, {0.75f, "-25"}, {0.5f, "-50"}, {0.15f, "-85"}, {0.1f, "-90"}, {0.0f, "-90"},
      {-3.0f, "-90"}, {std::numeric_limits<float>::quiet_NaN(), "0"},
  };
  for (const auto& [rate, argument] : cases) {
    // Each case compares the whole log, so the records of the case before must go first.
    programs_.clear_calls();
    EXPECT_TRUE(speak_now("hello", std::nullopt, rate).ok());
    EXPECT_EQ(settled_calls(), (std::vector<Invocation>{kProbe, kCancel, speech({"-r", argument, "--", "hello"})}))
        << "rate " << rate;
  }
}

TEST_F(SpeechCommands, LanguageTagBecomesTheClientsLanguageCode) {
  programs_.install_client();
  // The code is whatever stands before the first hyphen or underscore, with its case kept. An
  // absent language leaves out `-l` altogether, while an empty one, or one that begins with a
  // separator, still passes `-l` with an empty argument. The s suffix keeps the bytes after the
  // NUL, which a plain literal would lose.
  const std::pair<std::optional<std::string>, std::vector<std::string>> cases[] = {
      {std::nullopt, {"-r", "0", "--", "salam"}},
      {"fa-IR", {"-r", "0", "-l", "fa", "--", "salam"}},
      {"en_US", {"-r", "0", "-l", "en", "--", "salam"}},
      {"EN-gb", {"-r", "0", "-l", "EN", "--", "salam"}},
      {"de", {"-r", "0", "-l", "de", "--", "salam"}},
      {"", {"-r", "0", "-l", "", "--", "salam"}},
      {"-IR", {"-r", "0", "-l", "", "--", "salam"}},
      {"_US", {"-r", "0", "-l", "", "--", "salam"}},
      {"fa-I\0R"s, {"-r", "0", "-l", "fa", "--", "salam"}},  // the NUL is not part of the code
  };
  for (const auto& [lang, args] : cases) {
    programs_.clear_calls();
    EXPECT_TRUE(speak_now("salam", lang, 1.0f).ok());
    EXPECT_EQ(settled_calls(), (std::vector<Invocation>{kProbe, kCancel, speech(args)}))
        << "lang " << lang.value_or("<absent>");
  }
}

TEST_F(SpeechCommands, TextIsCutTo400CharactersAndPassedAsOneArgument) {
  programs_.install_client();
  const std::string three_bytes = "\xE8\xAA\x9E";  // U+8A9E
  // The limit counts characters, not bytes: 400 three-byte characters pass whole at 1200 bytes,
  // and of 401 just the last is dropped, with no character split. The `--` marker keeps text that
  // begins with a hyphen from being read as options. In the last case the NUL is character 401, so
  // the cut removes it before it could cause an error.
  const std::pair<std::string, std::string> cases[] = {
      {repeat("a", 401), repeat("a", 400)},
      {repeat(three_bytes, 400), repeat(three_bytes, 400)},
      {repeat(three_bytes, 401), repeat(three_bytes, 400)},
      {"-C", "-C"},                      // would cancel instead of speaking without the marker
      {"--rate=100 -w", "--rate=100 -w"},
      {"  two\nlines\t ", "  two\nlines\t "},  // untrimmed, line break and all
      {repeat("a", 400) + "\0tail"s, repeat("a", 400)},  // a NUL past the cut is cut away
  };
  for (const auto& [text, spoken] : cases) {
    programs_.clear_calls();
    EXPECT_TRUE(speak_now(text, "fa-IR", 1.0f).ok());
    EXPECT_EQ(settled_calls(),
              (std::vector<Invocation>{kProbe, kCancel, speech({"-r", "0", "-l", "fa", "--", spoken})}))
        << "text of " << text.size() << " bytes";
  }
}

TEST_F(SpeechCommands, BlankTextStartsNothingAfterTheProbe) {
  // Blank means Unicode white space, not just the ASCII kind. The last entry is blank because its
  // first 400 characters are: the check looks at the text after the cut, so the visible words
  // behind it do not count.
  const std::string blanks[] = {
      "", " ", "   ", "\t", "\n", "\r\n", "\xC2\xA0\xC2\xA0", " \t\n\xC2\xA0\xE3\x80\x80\xE2\x80\xA8",
      repeat(" ", 400) + "visible only after the cut",
  };
  // Running both ways fixes the order of the checks: the probe comes before the blank check, so a
  // missing client is an error even for blank text. With a client, blank text succeeds without a
  // cancel, so it does not interrupt speech already under way.
  for (const bool client : {true, false}) {
    if (client) {
      programs_.install_client();
    } else {
      programs_.remove_client();
    }
    for (const std::string& text : blanks) {
      programs_.clear_calls();
      const webshell::Status status = speak_now(text, "fa-IR", 1.0f);
      if (client) {
        EXPECT_TRUE(status.ok()) << status.error();
      } else {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "no tts backend");
      }
      EXPECT_EQ(settled_calls(), std::vector<Invocation>{kProbe})
          << (client ? "with" : "without") << " client, text of " << text.size() << " bytes";
    }
  }
}

TEST_F(SpeechCommands, CharactersThatOnlyLookBlankAreSpoken) {
  programs_.install_client();
  // Zero-width space, Mongolian vowel separator, byte-order mark, information separator.
  for (const std::string text : {"\xE2\x80\x8B", "\xE1\xA0\x8E", "\xEF\xBB\xBF", "\x1F"}) {
    programs_.clear_calls();
    EXPECT_TRUE(speak_now(text, std::nullopt, 1.0f).ok());
    EXPECT_EQ(settled_calls(), (std::vector<Invocation>{kProbe, kCancel, speech({"-r", "0", "--", text})}));
  }
}

TEST_F(SpeechCommands, NulInTheSpokenPartFailsAfterTheCancel) {
  programs_.install_client();
  // A NUL counts when it lies in what would be passed on. After 399 letters it is character 400
  // and survives the cut, unlike the one after 400 letters in the cut test. In the language it
  // stands before the hyphen and so falls inside the code. A lone NUL is not blank, or it would
  // succeed without a cancel.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a\0b"s, std::nullopt},
      {"\0"s, std::nullopt},
      {repeat("a", 399) + "\0"s, "fa-IR"},
      {"hello", "f\0a-IR"s},
      {"hello", "\0"s},
  };
  for (const auto& [text, lang] : cases) {
    programs_.clear_calls();
    const webshell::Status status = speak_now(text, lang, 1.0f);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "nul byte found in provided data");
    // The cancel has already run when the error is found, so a refused text still stops earlier
    // speech.
    EXPECT_EQ(settled_calls(), (std::vector<Invocation>{kProbe, kCancel})) << "text of " << text.size() << " bytes";
  }
}

TEST_F(SpeechCommands, BlankTextWinsOverANulInTheLanguage) {
  programs_.install_client();
  EXPECT_TRUE(speak_now("  ", "f\0a"s, 1.0f).ok());
  // No cancel either: the blank check returns before the language is looked at.
  EXPECT_EQ(settled_calls(), std::vector<Invocation>{kProbe});
}

TEST_F(SpeechCommands, MissingClientMeansNoBackend) {
  const webshell::Status status = speak_now("hello", "fa-IR", 1.0f);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "no tts backend");
  EXPECT_EQ(settled_calls(), std::vector<Invocation>{kProbe});
  // Asked after the log is compared, because a first availability question may run a probe of its
  // own and add a record.
  EXPECT_FALSE(available_now());
}

TEST_F(SpeechCommands, MissingWhichMeansNoBackend) {
  programs_.install_client();
  programs_.hide_which();
  const webshell::Status status = speak_now("hello", std::nullopt, 1.0f);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "no tts backend");
  stop_now();
  EXPECT_FALSE(available_now());
  // The client is installed, yet nothing ran: without `which` it counts as missing, and no command
  // tries to start it directly.
  EXPECT_EQ(settled_calls(), std::vector<Invocation>{});
}

TEST_F(SpeechCommands, ClientThatCannotStartGivesTheSystemsErrorText) {
  // The probe finds this client, but starting it fails, so the error comes from the start and not
  // from the lookup.
  programs_.install_broken_client();
  const webshell::Status status = speak_now("hello", std::nullopt, 1.0f);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), webshell::os_error_text(ENOENT));
  // Pins the exact wording as well, since the comparison above would still hold if the shared
  // helper changed its text.
  EXPECT_EQ(status.error(), "No such file or directory (os error 2)");
  // The cancel was tried and failed the same way; only the probe left a record.
  EXPECT_EQ(settled_calls(), std::vector<Invocation>{kProbe});
}

TEST_F(SpeechCommands, StopCancelsOnlyWhenTheClientIsThere) {
  stop_now();
  EXPECT_EQ(settled_calls(), std::vector<Invocation>{kProbe});

  programs_.install_client();
  programs_.clear_calls();
  stop_now();
  EXPECT_EQ(settled_calls(), (std::vector<Invocation>{kProbe, kCancel}));
}

TEST_F(SpeechCommands, AvailabilityKeepsItsFirstAnswerWhileSpeakAndStopFollowTheClient) {
  for (const bool first_present : {true, false}) {
    // The second round needs an empty cache, or it would see the answer of the first.
    reset_availability_cache_for_tests();
    if (first_present) {
      programs_.install_client();
    } else {
      programs_.remove_client();
    }
    programs_.clear_calls();
    EXPECT_EQ(available_now(), first_present);
    EXPECT_EQ(settled_calls(), std::vector<Invocation>{kProbe});

    // The client comes or goes; the cached answer stays and no probe runs for it.
    if (first_present) {
      programs_.remove_client();
    } else {
      programs_.install_client();
    }
    programs_.clear_calls();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(available_now(), first_present);
    EXPECT_EQ(settled_calls(), std::vector<Invocation>{});

    // Speak does not use the cached answer: it fails when the client has gone although
    // availability still says true, and works when the client has arrived although availability
    // still says false.
    const webshell::Status status = speak_now("hello", std::nullopt, 1.0f);
    if (first_present) {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), "no tts backend");
      EXPECT_EQ(settled_calls(), std::vector<Invocation>{kProbe});
    } else {
      EXPECT_TRUE(status.ok()) << status.error();
      EXPECT_EQ(settled_calls(), (std::vector<Invocation>{kProbe, kCancel, speech({"-r", "0", "--", "hello"})}));
    }
    programs_.clear_calls();
    stop_now();
    const std::vector<Invocation> stop_calls =
        first_present ? std::vector<Invocation>{kProbe} : std::vector<Invocation>{kProbe, kCancel};
    EXPECT_EQ(settled_calls(), stop_calls);
  }
}

TEST_F(SpeechCommands, SecondSpeakCancelsTheFirstBeforeItStarts) {
  programs_.install_client();
  // The speech must still be running when the next cancel comes, or there would be no "stopped"
  // record to place in the order.
  programs_.hold_speech(30);

  ASSERT_TRUE(speak_now("first", std::nullopt, 1.0f).ok());
  // Let the first speech get going before the second call, as a listener would.
  ASSERT_TRUE(testing::wait_for_calls(programs_, 3));
  ASSERT_TRUE(speak_now("second", std::nullopt, 1.0f).ok());
  // Seven is the three records of the first speak plus probe, cancel, "stopped" and the second
  // speech. Stopping earlier could cancel before the second speech is under way.
  ASSERT_TRUE(testing::wait_for_calls(programs_, 7));
  stop_now();

  EXPECT_EQ(settled_calls(), (std::vector<Invocation>{
                                 kProbe, kCancel, speech({"-r", "0", "--", "first"}),
                                 kProbe, kCancel, {"stopped", "first"}, speech({"-r", "0", "--", "second"}),
                                 kProbe, kCancel, {"stopped", "second"},
                             }));
}

// The stalled cancels are released only after both calls have answered, so the calls cannot
// have waited for them to end; the speech still starts after its cancel.
TEST_F(SpeechCommands, AStuckCancelHoldsTheCallOnlyBriefly) {
  programs_.install_client();
  programs_.stall_cancels();

  ASSERT_TRUE(speak_now("hello", std::nullopt, 1.0f).ok());
  ASSERT_TRUE(testing::wait_for_calls(programs_, 3));
  // Read directly and not through settled_calls, which would wait for the cancel that is still
  // stalled.
  EXPECT_EQ(programs_.calls(), (std::vector<Invocation>{kProbe, kCancel, speech({"-r", "0", "--", "hello"})}));
  stop_now();
  ASSERT_TRUE(testing::wait_for_calls(programs_, 5));
  EXPECT_EQ(programs_.calls(),
            (std::vector<Invocation>{kProbe, kCancel, speech({"-r", "0", "--", "hello"}), kProbe, kCancel}));

  programs_.release_cancels();
  const std::vector<Invocation> calls = settled_calls();
  // Two cancels were stalled, one from the speak and one from the stop. They are counted, not
  // compared by position, as both are let go together.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), Invocation{"released"}), 2);
}

TEST_F(SpeechCommands, FinishedSpeechLeavesNoZombiesAndNoDescriptors) {
  programs_.install_client();
  // The first speech sets up the main loop's child watching, which keeps its descriptors.
  ASSERT_TRUE(speak_now("warm up", std::nullopt, 1.0f).ok());
  ASSERT_TRUE(testing::reap_all_children());
  // The baseline is taken after the warm-up child is collected, so its own descriptors are not
  // counted in it.
  const std::size_t descriptors = testing::open_fd_count();
  programs_.clear_calls();

  constexpr int kSpeaks = 200;
  for (int i = 0; i < kSpeaks; ++i) {
    ASSERT_TRUE(speak_now("text " + std::to_string(i), std::nullopt, 1.0f).ok());
  }
  // Nothing has run the main loop yet, so finished speech is still waiting to be collected.
  ASSERT_TRUE(testing::reap_all_children());
  EXPECT_EQ(testing::zombie_count(), 0u);
  EXPECT_EQ(testing::open_fd_count(), descriptors);

  std::size_t spoken = 0;
  // Without a language a speech record has five parts: program, `-r`, rate, `--` and text. The
  // size test comes first, so call[1] is not read on a shorter record.
  for (const Invocation& call : programs_.calls()) spoken += call.size() == 5 && call[1] == "-r";
  EXPECT_EQ(spoken, static_cast<std::size_t>(kSpeaks));
}

}  // namespace
}  // namespace korvi::speech
