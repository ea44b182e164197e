// Prints what a long run of speech costs: the time per tts_speak (which waits for the probe
// and the cancel), the time of a cached tts_available, and what is left behind: children,
// zombies and descriptors. Runs against the recording stand-ins, so the figures are the
// system's own overhead and not a speech service's.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "speech/speech.h"
#include "speech/tests/fake_programs.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  using namespace korvi::speech;
  using testing::available_now;
  using testing::speak_now;
  const int speaks = argc > 1 ? std::stoi(argv[1]) : 1000;

  testing::FakePrograms programs;
  programs.install_client();
  (void)available_now();
  if (!speak_now("warm up", std::nullopt, 1.0f).ok() || !testing::reap_all_children()) {
    std::fprintf(stderr, "warm-up speech failed\n");
    return 1;
  }
  const std::size_t fds_before = testing::open_fd_count();

  std::vector<double> latencies;
  latencies.reserve(speaks);
  std::size_t most_children = 0;
  std::size_t most_zombies = 0;
  int failures = 0;
  const auto started = Clock::now();
  for (int i = 0; i < speaks; ++i) {
    const auto before = Clock::now();
    failures += !speak_now("text number " + std::to_string(i), "fa-IR", 1.0f).ok();
    latencies.push_back(micros(Clock::now() - before));
    // As in the application, the main loop runs between two page calls.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (i % 50 == 0) {
      const std::vector<testing::Child> now = testing::children();
      most_children = std::max(most_children, now.size());
      most_zombies = std::max(most_zombies, testing::zombie_count());
    }
  }
  const double total_ms = micros(Clock::now() - started) / 1000.0;
  const bool all_reaped = testing::reap_all_children();

  const auto cached_start = Clock::now();
  constexpr int kProbes = 100000;
  int available = 0;
  for (int i = 0; i < kProbes; ++i) available += available_now();
  const double cached_ns = micros(Clock::now() - cached_start) * 1000.0 / kProbes;

  std::sort(latencies.begin(), latencies.end());
  const auto percentile = [&](double p) { return latencies[static_cast<std::size_t>(p * (latencies.size() - 1))]; };
  std::printf("speaks: %d (failed %d) in %.0f ms\n", speaks, failures, total_ms);
  std::printf("tts_speak latency: median %.0f us, p95 %.0f us, max %.0f us\n", percentile(0.5), percentile(0.95),
              latencies.back());
  std::printf("cached tts_available: %.1f ns per call (%d of %d true)\n", cached_ns, available, kProbes);
  std::printf("children seen at once (sampled): at most %zu, zombies at most %zu\n", most_children, most_zombies);
  std::printf("after the run: all reaped %s, zombies %zu, descriptors %zu -> %zu\n", all_reaped ? "yes" : "no",
              testing::zombie_count(), fds_before, testing::open_fd_count());
  return failures == 0 && all_reaped ? 0 : 1;
}
