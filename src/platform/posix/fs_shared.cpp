// Files in folders that other users or programs can write to: the shared log folder and
// the drop folder. Everything is checked on the open descriptor, never on the name
// again, so a name swapped after the check changes nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/quote.h"
#include "platform/fs.h"
#include "platform/posix/errno_error.h"

namespace platform {

namespace {

int openRetrying(int dirFd, const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dirFd, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Clears O_NONBLOCK, which was only there so that opening a pipe does not wait for a writer.
void blocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

// Whether some process has the file open for writing: a read lease is refused exactly
// then. The lease is given back at once; were a writer to open the file meanwhile, the
// break is announced with SIGURG, which is ignored unless a program asks for it, rather
// than SIGIO, which would end the process. A file of another user, or a file system
// without leases, cannot tell: nothing is known then.
bool openForWritingElsewhere(int fd) {
#ifdef F_SETLEASE
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return false;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
#else
  (void)fd;
  return false;
#endif
}

}  // namespace

base::Result<File> File::openSharedAppend(const std::string& folder, const std::string& name) {
  const int dirFd = openRetrying(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return base::errorf("{} is not a folder (a link?)", base::quote(folder));
    return posix::errnoError("open", folder, errno);
  }
  struct stat dir {};
  if (::fstat(dirFd, &dir) != 0) {
    const int err = errno;
    ::close(dirFd);
    return posix::errnoError("stat", folder, err);
  }
  if (dir.st_uid != ::geteuid() && dir.st_uid != 0) {
    ::close(dirFd);
    return base::errorf("{} belongs to another user", base::quote(folder));
  }
  if ((dir.st_mode & S_IWOTH) && !(dir.st_mode & S_ISVTX)) {
    ::close(dirFd);
    return base::errorf("{} may be written by anyone", base::quote(folder));
  }
  const int fd = openRetrying(dirFd, name.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  const int openErr = errno;
  ::close(dirFd);
  const std::string path = folder + "/" + name;
  if (fd < 0) {
    if (openErr == ELOOP) return base::errorf("{} is a link", base::quote(path));
    return posix::errnoError("open", path, openErr);
  }
  struct stat st {};
  std::string refusal;
  if (::fstat(fd, &st) != 0) {
    refusal = "cannot be examined";
  } else if (!S_ISREG(st.st_mode)) {
    refusal = "is not a plain file";
  } else if (st.st_nlink != 1) {
    refusal = "has another name (a hard link)";
  } else if (st.st_uid != ::geteuid()) {
    refusal = "belongs to another user";
  }
  if (!refusal.empty()) {
    ::close(fd);
    return base::errorf("{} {}", base::quote(path), refusal);
  }
  if (st.st_mode & 077) (void)::fchmod(fd, 0600);  // a file an earlier version made readable to others
  blocking(fd);
  File f;
  f.handle_ = fd;
  f.path_ = path;
  return f;
}

base::Result<File> File::openFinished(const std::string& path) {
  const int fd = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return base::wrapf(kErrNotPlainFile, "{} is a link", base::quote(path));
    return posix::errnoError("open", path, errno);
  }
  struct stat st {};
  base::Error refusal;
  if (::fstat(fd, &st) != 0) {
    refusal = posix::errnoError("stat", path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    refusal = base::wrapf(kErrNotPlainFile, "{} is not a plain file", base::quote(path));
  } else if (st.st_nlink != 1) {
    refusal = base::wrapf(kErrNotPlainFile, "{} has another name (a hard link)", base::quote(path));
  } else if (openForWritingElsewhere(fd)) {
    refusal = base::wrapf(kErrStillWritten, "{} is still open for writing", base::quote(path));
  }
  if (refusal) {
    ::close(fd);
    return refusal;
  }
  blocking(fd);
  File f;
  f.handle_ = fd;
  f.path_ = path;
  return f;
}

}  // namespace platform
