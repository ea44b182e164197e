#include "update/exit_timer.h"

#include <time.h>

#include <cerrno>
#include <exception>
#include <thread>

namespace korvi::update {

void sleep_on_monotonic_clock(std::chrono::nanoseconds duration) {
  constexpr long kNanosPerSecond = 1'000'000'000;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto count = duration.count();
  deadline.tv_sec += static_cast<time_t>(count / kNanosPerSecond);
  deadline.tv_nsec += static_cast<long>(count % kNanosPerSecond);
  if (deadline.tv_nsec >= kNanosPerSecond) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= kNanosPerSecond;
  }
  // An absolute deadline makes a resumed sleep end at the same moment.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

bool schedule_exit(const webshell::AppHandle& app, std::chrono::milliseconds delay) {
  try {
    std::thread([app, delay] {
      sleep_on_monotonic_clock(delay);
      app.exit(0);
    }).detach();
    return true;
  } catch (const std::exception&) {
    // std::system_error when no thread can be created; it must not unwind into the main loop.
    return false;
  }
}

}  // namespace korvi::update
