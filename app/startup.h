// Process start-up: assembles the shell with the system's configuration, set-up step and
// command dispatcher, then hands control to the event loop for good.
#pragma once

#include "app/setup_main_window.h"
#include "config/app_context.h"
#include "shell/core/command.h"

namespace korvi::app {

// The window title of the panel window.
inline constexpr const char* kWindowTitle = "پسماند و بازیافت";

[[noreturn]] void start_application(SetupParams params, const config::ContextOptions& context_options,
                                    webshell::CommandHandler handler);

}  // namespace korvi::app
