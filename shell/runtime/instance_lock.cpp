#include "shell/runtime/instance_lock.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace webshell {
namespace {

InstanceLock unwritable(const std::string& path, int error) {
  InstanceLock lock;
  lock.path = path;
  lock.reason = g_strerror(error);
  return lock;
}

}  // namespace

InstanceLock take_instance_lock(const std::string& data_dir) {
  if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0) return unwritable(data_dir, errno);
  // The engine writes into the directory itself (its databases and their journals), so
  // being able to open the lock file in it is not enough.
  if (::faccessat(AT_FDCWD, data_dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return unwritable(data_dir, errno);
  g_autofree gchar* path = g_build_filename(data_dir.c_str(), "instance.lock", nullptr);
  const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return unwritable(path, errno);
  int rc = 0;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return {InstanceLock::State::held, -1, {}, {}};
    return unwritable(path, error);
  }
  return {InstanceLock::State::taken, fd, {}, {}};
}

}  // namespace webshell
