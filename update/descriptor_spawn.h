// Starting a program from an open descriptor on its file rather than from a path, so that
// the file that was checked is the file that runs, whatever has since been renamed or
// linked in its place.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "shell/core/result.h"

namespace korvi::update {

// Starts the program in the file open at `fd` (opened for reading) with `name` as its
// argv[0] and then `args`; standard input inherited, standard output and error on the null
// device, every other descriptor closed except the program's own file (a script's
// interpreter reads the script through it). Fails with the operating-system error text.
webshell::Result<pid_t> spawn_from_descriptor(int fd, const std::string& name, const std::vector<std::string>& args);

}  // namespace korvi::update
