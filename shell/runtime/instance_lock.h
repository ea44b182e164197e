// One running instance at a time owns the website-data directories: the engine's stores
// (cookies, local storage, cache) are not made for two network processes at once.
// Internal to the shell.
#pragma once

#include <string>

namespace webshell {

// Takes the lock file "instance.lock" in `data_dir` without waiting: an exclusive advisory
// lock held through an open descriptor. The descriptor (or -1 when another running
// instance holds the lock, or the file cannot be opened) is the caller's to keep open for
// as long as it uses the directories; the kernel drops the lock when it is closed or the
// process ends however it ends, so a crashed instance never leaves a stale lock.
int take_instance_lock(const std::string& data_dir);

}  // namespace webshell
