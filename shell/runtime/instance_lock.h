// One running instance at a time owns the website-data directories: the engine's stores
// (cookies, local storage, cache) are not made for two network processes at once.
// Internal to the shell.
#pragma once

#include <string>

namespace webshell {

struct InstanceLock {
  enum class State {
    taken,       // `fd` holds the lock
    held,        // another running instance holds it
    unwritable,  // the directory or the lock file cannot be made or opened for writing
  };
  State state = State::unwritable;
  int fd = -1;        // when taken: the caller's to keep open for as long as it uses the directories
  std::string path;   // what could not be written, when unwritable
  std::string reason; // the system's text for it
};

// Makes `data_dir` (0700) and takes the lock file "instance.lock" in it without waiting: an
// exclusive advisory lock held through an open descriptor. The kernel drops the lock when
// the descriptor is closed or the process ends however it ends, so a crashed instance never
// leaves a stale lock. A directory this user cannot write (left by a run as another user,
// say) is told apart from one that another instance holds.
InstanceLock take_instance_lock(const std::string& data_dir);

}  // namespace webshell
