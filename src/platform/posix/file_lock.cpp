#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errno_error.h"

namespace platform {

void FileLock::release() {
  if (handle_ == -1) return;
  ::close(static_cast<int>(handle_));  // closing the last descriptor releases the lock
  handle_ = -1;
}

void FileLock::removeAndRelease() {
  if (handle_ != -1) ::unlink(path_.c_str());
  release();
}

namespace {

// Opens `path` with `flags`, retried while a signal interrupts it; -1 and errno on failure.
int openRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the lock of the open file without waiting: true when taken; false when another
// process has it, or an error, and then the file is closed.
base::Result<bool> lockOpened(int fd, const std::string& path) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return true;
  const int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) return false;
  return posix::errnoError("lock", path, err);
}

}  // namespace

base::Result<FileLock> tryLockFile(const std::string& path) {
  const int fd = openRetrying(path, O_CREAT);
  if (fd < 0) return posix::errnoError("open", path, errno);
  auto taken = lockOpened(fd, path);
  if (!taken) return taken.error();
  FileLock lock;
  lock.path_ = path;
  if (*taken) lock.handle_ = fd;
  return lock;
}

base::Result<FileLock> tryLockExistingFile(const std::string& path) {
  const int fd = openRetrying(path, 0);
  if (fd < 0) {
    if (errno == ENOENT) return FileLock();
    return posix::errnoError("open", path, errno);
  }
  auto taken = lockOpened(fd, path);
  if (!taken) return taken.error();
  if (!*taken) return FileLock();
  // The lock is on the file opened; the name must still lead to that file.
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    ::close(fd);
    return FileLock();
  }
  FileLock lock;
  lock.path_ = path;
  lock.handle_ = fd;
  return lock;
}

}  // namespace platform
