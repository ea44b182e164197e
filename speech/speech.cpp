#include "speech/speech.h"

#include <glib.h>
#include <sys/wait.h>

#include <chrono>

#include "shell/core/spawn.h"
#include "speech/speech_args.h"
#include "speech/test_hooks.h"

namespace korvi::speech {
namespace {

using webshell::Failure;
using webshell::OutputStream;
using webshell::Result;
using webshell::SpawnRequest;

// Touched only by tts_available, which runs on the main thread, so it needs no lock.
struct AvailabilityCache {
  bool determined = false;
  bool available = false;
};
constinit AvailabilityCache availability_cache;

// A cancel normally ends within milliseconds; a stuck speech service must not hold the
// window for longer than this.
constexpr std::chrono::milliseconds kCancelWaitLimit{1000};

// Stops the message being spoken and everything queued. What follows does not depend on it,
// so how the cancel ends is not looked at; its messages go to our own standard streams. The
// wait is bounded: a cancel still running after the limit is left to end by itself (the main
// loop collects it), and what follows is started after it all the same.
void cancel_speech() {
  const Result<pid_t> cancel = webshell::spawn_process(SpawnRequest{
      .program = kSpeechClient, .args = {"-C"}, .search_path = true, .output = OutputStream::inherit});
  if (!cancel) return;
  if (!webshell::wait_process_within(cancel.value(), kCancelWaitLimit))
    g_warning("the speech cancel did not end within %lld ms; going on without it",
              static_cast<long long>(kCancelWaitLimit.count()));
}

}  // namespace

std::optional<std::string_view> tts_backend() {
  const Result<pid_t> which = webshell::spawn_process(SpawnRequest{
      .program = "which", .args = {kSpeechClient}, .search_path = true, .output = OutputStream::null_device});
  if (!which) return std::nullopt;
  const Result<int> status = webshell::wait_process(which.value());
  if (!status || !WIFEXITED(status.value()) || WEXITSTATUS(status.value()) != 0) return std::nullopt;
  return kSpeechClient;
}

void reset_availability_cache_for_tests() { availability_cache = {}; }

bool tts_available() {
  if (!availability_cache.determined) {
    availability_cache.available = tts_backend().has_value();
    availability_cache.determined = true;
  }
  return availability_cache.available;
}

webshell::Status tts_speak(const std::string& text, const std::optional<std::string>& lang, float rate) {
  if (!tts_backend()) return Failure{"no tts backend"};

  const std::string_view spoken = cut_text(text);
  if (is_blank(spoken)) return {};

  cancel_speech();

  // spawn_process refuses arguments holding U+0000 with the expected failure text, so the
  // text and language code need no check of their own.
  const Result<pid_t> speech = webshell::spawn_process(SpawnRequest{.program = kSpeechClient,
                                                                    .args = speech_arguments(spoken, lang, rate),
                                                                    .search_path = true,
                                                                    .output = OutputStream::null_device});
  if (!speech) return Failure{speech.error()};
  // Nobody waits for the speech; the main loop collects it when it ends.
  webshell::reap_when_done(speech.value());
  return {};
}

void tts_stop() {
  if (tts_backend()) cancel_speech();
}

}  // namespace korvi::speech
