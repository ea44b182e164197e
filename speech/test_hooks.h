// For tests only: what a test needs to reach inside the speech commands.
#pragma once

namespace korvi::speech {

// Makes the next tts_available() probe again. The cache otherwise lives as long as the
// process, so tests that need a fresh first answer call this.
void reset_availability_cache_for_tests();

}  // namespace korvi::speech
