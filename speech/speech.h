// Native speech through the desktop speech service's command-line client, spd-say.
// Every command answers through a callback on the main loop once its child programs have
// done what it waits for; the window goes on meanwhile.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace korvi::speech {

// The availability probe: `which spd-say`; the client's name when it exited with status 0,
// nothing when it could not start, failed or was killed. Its output is never read.
void tts_backend(std::function<void(std::optional<std::string_view>)> found);

// Whether spd-say can be found; probed once per process, then answered from the cache (then
// `answer` runs before this returns).
void tts_available(std::function<void(bool)> answer);

// Speaks `text` (cut to 400 characters) after cancelling speech in progress.
// Failures: "no tts backend", "nul byte found in provided data", an os error text.
void tts_speak(std::string text, std::optional<std::string> lang, float rate,
               std::function<void(webshell::Status)> answer);

// Cancels all speech when spd-say can be found; never fails.
void tts_stop(std::function<void()> answer);

}  // namespace korvi::speech
