// Native speech through the desktop speech service's command-line client, spd-say.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace korvi::speech {

// The availability probe: `which spd-say`, waited for; the client's name when it exited with
// status 0, nothing when it could not start, failed or was killed. Its output is never read.
std::optional<std::string_view> tts_backend();

// Whether spd-say can be found; probed once per process, then answered from the cache.
bool tts_available();

// Speaks `text` (cut to 400 characters) after cancelling speech in progress.
// Failures: "no tts backend", "nul byte found in provided data", an os error text.
webshell::Status tts_speak(const std::string& text, const std::optional<std::string>& lang, float rate);

// Cancels all speech when spd-say can be found; never fails.
void tts_stop();

}  // namespace korvi::speech
