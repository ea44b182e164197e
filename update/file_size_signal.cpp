/*
 * Sets SIGXFSZ to ignored for the whole process, replacing any handler.
 */
#include "update/file_size_signal.h"

#include <csignal>

namespace korvi::update {

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace korvi::update
