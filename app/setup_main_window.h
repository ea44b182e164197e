// The set-up step: registers the update session, chooses the page and opens the window `main`.
#pragma once

#include <string>

#include "shell/runtime/application.h"
#include "shell/core/result.h"

namespace korvi::app {

struct SetupParams {
  std::string panel_address;
  std::string window_title;
};

inline constexpr const char* kMainWindowLabel = "main";

// Ends the process with "invalid KORVI_PANEL_URL" when the address is not a valid URL;
// returns the shell's error when the window cannot be created.
webshell::Status setup_main_window(webshell::App& app, const SetupParams& params);

}  // namespace korvi::app
