// The argument vectors built for speech-dispatcher's client are accepted by the real client's
// option parser. The client is pointed at a socket in a temporary directory where no server
// listens, and its server start-up command at a program that does not exist, so it never
// reaches (or starts) a speech service and never makes a sound. Such a client ends with
// "Failed to connect to Speech Dispatcher" once it has taken its options; a vector that its
// parser refuses makes it print its usage text before any connection is tried.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "speech/speech.h"
#include "speech/test_hooks.h"
#include "speech/tests/fake_programs.h"

namespace korvi::speech {
namespace {

namespace fs = std::filesystem;
using testing::Invocation;
using testing::speak_now;
using testing::stop_now;

constexpr const char* kRealClient = "/usr/bin/spd-say";
constexpr const char* kReachedConnect = "Failed to connect to Speech Dispatcher";
constexpr const char* kUsage = "Usage:";

// One start of the real client: how it was called and what it printed on both streams.
struct ClientRun {
  Invocation call;
  std::string output;
};

bool parsed_its_options(const std::string& output) {
  return output.find(kReachedConnect) != std::string::npos && output.find(kUsage) == std::string::npos;
}

class RealClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kRealClient, X_OK) != 0) GTEST_SKIP() << kRealClient << " is not installed (package speech-dispatcher)";
    reset_availability_cache_for_tests();
    // Between the commands and the real client sits a shell script that keeps what the client
    // prints, since the commands send it to the null device.
    testing::write_executable(programs_.bin() / "spd-say",
                              "#!/bin/sh\n"
                              "out=\"" + outputs_.path().string() + "/$$\"\n"
                              "printf '%s\\0' spd-say \"$#\" \"$@\" >\"$out.call\"\n" +
                                  isolated_environment() + " '" + kRealClient + "' \"$@\" >\"$out.output\" 2>&1\n");
  }

  void TearDown() override { EXPECT_TRUE(testing::reap_all_children()); }

  std::string isolated_environment() const {
    return "SPEECHD_ADDRESS='unix_socket:" + (outputs_.path() / "no-server.sock").string() + "'" +
           " SPEECHD_CMD='" + (outputs_.path() / "no-such-server").string() + "'" +
           " XDG_RUNTIME_DIR='" + outputs_.path().string() + "'";
  }

  // The runs of the real client since the last call, in no particular order.
  std::vector<ClientRun> take_runs() {
    EXPECT_TRUE(testing::reap_all_children());
    std::vector<ClientRun> runs;
    for (const fs::directory_entry& entry : fs::directory_iterator(outputs_.path())) {
      if (entry.path().extension() != ".call") continue;
      fs::path output_path = entry.path();
      output_path.replace_extension(".output");
      std::ifstream output_file(output_path, std::ios::binary);
      std::vector<Invocation> calls = testing::read_call_log(entry.path());
      runs.push_back(ClientRun{calls.empty() ? Invocation{} : calls.front(),
                               std::string{std::istreambuf_iterator<char>(output_file), {}}});
      fs::remove(entry.path());
      fs::remove(output_path);
    }
    return runs;
  }

  // Runs the real client directly with `args`, in the same isolation, and returns its output.
  std::string run_directly(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(kRealClient)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    g_auto(GStrv) env = g_get_environ();
    env = g_environ_setenv(env, "SPEECHD_ADDRESS",
                           ("unix_socket:" + (outputs_.path() / "no-server.sock").string()).c_str(), TRUE);
    env = g_environ_setenv(env, "SPEECHD_CMD", (outputs_.path() / "no-such-server").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_RUNTIME_DIR", outputs_.path().c_str(), TRUE);
    g_autofree char* out = nullptr;
    g_autofree char* err = nullptr;
    g_autoptr(GError) error = nullptr;
    int status = 0;
    const bool ran = g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                                  &status, &error);
    EXPECT_TRUE(ran) << (error ? error->message : "");
    return std::string(out ? out : "") + (err ? err : "");
  }

  testing::FakePrograms programs_;
  testing::TempDir outputs_;
};

TEST_F(RealClient, TellsRefusedOptionsFromAMissingServer) {
  // Without the end-of-options marker a text that starts with '-' is taken for options.
  EXPECT_FALSE(parsed_its_options(run_directly({"-r", "0", "-hello"})));
  EXPECT_FALSE(parsed_its_options(run_directly({"-r", "fast", "--", "hello"})));
  EXPECT_TRUE(parsed_its_options(run_directly({"-r", "0", "--", "-hello"})));
}

TEST_F(RealClient, AcceptsEveryVectorTheCommandsBuild) {
  struct Case {
    std::string text;
    std::optional<std::string> lang;
    float rate;
  };
  const Case cases[] = {
      {"-hello", "", 1.0f},                  // empty -l argument and a text that looks like an option
      {"--help", std::nullopt, 2.0f},
      {"-C", "fa-IR", 0.0f},                 // the lowest rate, a negative -r value
      {"salam donya", "fa-IR", 1.125f},
      {std::string(400, 'a') + "b", "en_US", 0.5f},
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\n\xE2\x80\x94 -x --y", "-IR", 1.5f},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(speak_now(c.text, c.lang, c.rate).ok());
    const std::vector<ClientRun> runs = take_runs();
    ASSERT_EQ(runs.size(), 2u) << "the cancel and the speech";
    for (const ClientRun& run : runs) {
      ASSERT_GE(run.call.size(), 2u);
      EXPECT_TRUE(parsed_its_options(run.output)) << "spd-say refused its arguments (first: " << run.call[1]
                                                  << "):\n" << run.output;
      if (run.call[1] == "-r") {
        EXPECT_EQ(run.call.back(), c.text.substr(0, 400)) << "the text arrives whole";
      }
    }
  }

  stop_now();
  const std::vector<ClientRun> runs = take_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].call, (Invocation{"spd-say", "-C"}));
  EXPECT_TRUE(parsed_its_options(runs[0].output)) << runs[0].output;
}

}  // namespace
}  // namespace korvi::speech
