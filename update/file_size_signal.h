// Writing past the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose default action kills
// the process. With the signal ignored the write fails with EFBIG instead, which the update
// commands answer like any other write failure. Called once at start-up, before any update.
#pragma once

namespace korvi::update {

void ignore_file_size_signal();

}  // namespace korvi::update
