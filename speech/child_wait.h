// Waiting for a child program without holding up the main loop: the outcome arrives as a
// callback on the default main context once the child has ended (or a time limit passed).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace korvi::speech {

// Calls `ended` with the child's raw wait status when it ends, or with nothing once `limit`
// has passed first; the child is collected whenever it ends either way. Main thread.
void when_child_ends(pid_t pid, std::optional<std::chrono::milliseconds> limit,
                     std::function<void(std::optional<int> wait_status)> ended);

}  // namespace korvi::speech
