// The delayed exit after an installer has been started.
#pragma once

#include <chrono>

#include "shell/core/app_handle.h"

namespace korvi::update {

inline constexpr std::chrono::milliseconds kExitDelay{900};

// Asks the application to exit with code 0 once `delay` has passed, from a timer on the
// default main context (the window's main loop): nothing waits, and no thread is needed.
void schedule_exit(const webshell::AppHandle& app, std::chrono::milliseconds delay);

}  // namespace korvi::update
