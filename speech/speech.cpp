#include "speech/speech.h"

#include <glib.h>
#include <sys/wait.h>

#include <chrono>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "shell/core/spawn.h"
#include "speech/child_wait.h"
#include "speech/speech_args.h"
#include "speech/test_hooks.h"

namespace korvi::speech {
namespace {

using webshell::Failure;
using webshell::OutputStream;
using webshell::Result;
using webshell::SpawnRequest;

// Touched only on the main thread, so it needs no lock. Calls that come while the first
// probe runs wait for its answer instead of probing again.
struct AvailabilityCache {
  bool determined = false;
  bool available = false;
  bool probing = false;
  std::vector<std::function<void(bool)>> waiting;
};
AvailabilityCache& availability_cache() {
  static AvailabilityCache cache;
  return cache;
}

// A cancel normally ends within milliseconds; a stuck speech service must not hold speech
// back for longer than this.
constexpr std::chrono::milliseconds kCancelWaitLimit{1000};

// Speaking and stopping run one after the other, each to its end, as if each had the client
// to itself: a cancel always meets the speech started before it, and never one started
// after it. The main loop runs meanwhile; only the next speech command waits.
class SpeechQueue {
 public:
  using Job = std::function<void(std::function<void()> finished)>;

  void push(Job job) {
    jobs_.push_back(std::move(job));
    if (!running_) next();
  }

 private:
  void next() {
    if (jobs_.empty()) {
      running_ = false;
      return;
    }
    running_ = true;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    job([this] { next(); });
  }

  std::deque<Job> jobs_;
  bool running_ = false;
};

SpeechQueue& speech_queue() {
  static SpeechQueue queue;
  return queue;
}

// Stops the message being spoken and everything queued. What follows does not depend on it,
// so how the cancel ends is not looked at; its messages go to our own standard streams. The
// wait is bounded: a cancel still running after the limit is left to end by itself, and what
// follows goes on all the same.
void cancel_speech(std::function<void()> then) {
  const Result<pid_t> cancel = webshell::spawn_process(SpawnRequest{
      .program = kSpeechClient, .args = {"-C"}, .search_path = true, .output = OutputStream::inherit});
  if (!cancel) {
    then();
    return;
  }
  when_child_ends(cancel.value(), kCancelWaitLimit, [then = std::move(then)](std::optional<int> status) {
    if (!status)
      g_warning("the speech cancel did not end within %lld ms; going on without it",
                static_cast<long long>(kCancelWaitLimit.count()));
    then();
  });
}

}  // namespace

void tts_backend(std::function<void(std::optional<std::string_view>)> found) {
  const Result<pid_t> which = webshell::spawn_process(SpawnRequest{
      .program = "which", .args = {kSpeechClient}, .search_path = true, .output = OutputStream::null_device});
  if (!which) {
    found(std::nullopt);
    return;
  }
  when_child_ends(which.value(), std::nullopt, [found = std::move(found)](std::optional<int> status) {
    const bool exited_ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    found(exited_ok ? std::optional<std::string_view>(kSpeechClient) : std::nullopt);
  });
}

void reset_availability_cache_for_tests() {
  AvailabilityCache& cache = availability_cache();
  cache.determined = false;
  cache.available = false;
}

void tts_available(std::function<void(bool)> answer) {
  AvailabilityCache& cache = availability_cache();
  if (cache.determined) {
    answer(cache.available);
    return;
  }
  cache.waiting.push_back(std::move(answer));
  if (cache.probing) return;
  cache.probing = true;
  tts_backend([](std::optional<std::string_view> client) {
    AvailabilityCache& cache = availability_cache();
    cache.available = client.has_value();
    cache.determined = true;
    cache.probing = false;
    for (auto& waiting : std::exchange(cache.waiting, {})) waiting(cache.available);
  });
}

void tts_speak(std::string text, std::optional<std::string> lang, float rate,
               std::function<void(webshell::Status)> answer) {
  struct Speak {
    std::string text;
    std::optional<std::string> lang;
    float rate;
    std::function<void(webshell::Status)> answer;
    std::function<void()> finished;

    void done(webshell::Status status) const {
      answer(std::move(status));
      finished();
    }
  };
  auto speak = std::make_shared<Speak>(Speak{std::move(text), std::move(lang), rate, std::move(answer), nullptr});
  speech_queue().push([speak](std::function<void()> finished) {
    speak->finished = std::move(finished);
    tts_backend([speak](std::optional<std::string_view> client) {
      if (!client) return speak->done(Failure{"no tts backend"});
      const std::string_view spoken = cut_text(speak->text);
      if (is_blank(spoken)) return speak->done({});
      cancel_speech([speak, spoken] {
        // spawn_process refuses arguments holding U+0000 with the expected failure text, so
        // the text and language code need no check of their own.
        const Result<pid_t> speech = webshell::spawn_process(SpawnRequest{
            .program = kSpeechClient,
            .args = speech_arguments(spoken, speak->lang, speak->rate),
            .search_path = true,
            .output = OutputStream::null_device});
        if (!speech) return speak->done(Failure{speech.error()});
        // Nobody waits for the speech; the main loop collects it when it ends.
        webshell::reap_when_done(speech.value());
        speak->done({});
      });
    });
  });
}

void tts_stop(std::function<void()> answer) {
  speech_queue().push([answer = std::move(answer)](std::function<void()> finished) mutable {
    auto done = [answer = std::move(answer), finished = std::move(finished)] {
      answer();
      finished();
    };
    tts_backend([done = std::move(done)](std::optional<std::string_view> client) {
      if (client) {
        cancel_speech(done);
      } else {
        done();
      }
    });
  });
}

}  // namespace korvi::speech
