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

base::Result<FileLock> tryLockFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return posix::errnoError("open", path, errno);
  FileLock lock;
  lock.path_ = path;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return lock;
    return posix::errnoError("lock", path, err);
  }
  lock.handle_ = fd;
  return lock;
}

base::Result<FileLock> tryLockExistingFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return FileLock();
    return posix::errnoError("open", path, errno);
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return FileLock();
    return posix::errnoError("lock", path, err);
  }
  // The lock is on the file opened; the name must still lead to that file.
  struct stat opened {
  }, named{};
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
