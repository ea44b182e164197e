// Pieces of the speech commands that tests reach directly; not part of the public API.
#pragma once

#include <optional>
#include <string_view>

namespace korvi::speech {

// The availability probe: `which spd-say`, waited for; the client's name when it exited with
// status 0, nothing when it could not start, failed or was killed. Its output is never read.
std::optional<std::string_view> tts_backend();

// Makes the next tts_available() probe again. The cache otherwise lives as long as the
// process, so tests that need a fresh first answer call this.
void reset_availability_cache_for_tests();

}  // namespace korvi::speech
