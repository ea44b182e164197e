// The delayed exit after an installer has been started.
#pragma once

#include <chrono>

#include "shell/core/app_handle.h"

namespace korvi::update {

inline constexpr std::chrono::milliseconds kExitDelay{900};

// Sleeps until `duration` has passed on the monotonic clock, however often interrupted.
void sleep_on_monotonic_clock(std::chrono::nanoseconds duration);

// Starts a detached thread that holds a copy of `app`, waits `delay` and asks the
// application to exit with code 0. False when the thread could not be created.
bool schedule_exit(const webshell::AppHandle& app, std::chrono::milliseconds delay);

}  // namespace korvi::update
