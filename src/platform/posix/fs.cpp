#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/errno_error.h"

namespace platform {

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { close(); }

base::Result<File> File::open(const std::string& path, Mode mode, unsigned perm) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead: flags |= O_RDONLY; break;
    case Mode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case Mode::kTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::kCreateExclusive: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(perm));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return posix::errnoError("open", path, errno);
  File f;
  f.handle_ = fd;
  f.path_ = path;
  return f;
}

bool File::isOpen() const { return handle_ >= 0; }

base::Result<size_t> File::read(char* buf, size_t n) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return posix::errnoError("read", path_, errno);
  }
}

base::Error File::write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return posix::errnoError("write", path_, errno);
    }
    data.remove_prefix(static_cast<size_t>(put));
  }
  return {};
}

base::Result<long long> File::copyFrom(File& source) {
  long long total = 0;
#ifdef __linux__
  // copy_file_range moves the bytes inside the kernel and advances both positions. Any
  // refusal (another file system, a pipe, a full disk) hands the rest to the buffered
  // copy, which either finishes the job or reports the failing side by name. A first
  // answer of 0 goes there too: some kernels say 0 for files whose size they don't know.
  for (;;) {
    const ssize_t n = ::copy_file_range(static_cast<int>(source.handle_), nullptr, static_cast<int>(handle_), nullptr,
                                        size_t{1} << 30, 0);
    if (n > 0) {
      total += n;
      continue;
    }
    if (n == 0 && total > 0) return total;
    if (n == 0 || errno != EINTR) break;
  }
#endif
  return copyThroughBuffer(source, total);
}

base::Error File::sync() {
  while (::fsync(static_cast<int>(handle_)) != 0) {
    if (errno != EINTR) return posix::errnoError("sync", path_, errno);
  }
  return {};
}

base::Error File::close() {
  if (handle_ < 0) return {};
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0) return posix::errnoError("close", path_, errno);
  return {};
}

base::Error mkdirAll(const std::string& path, unsigned perm) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return posix::errnoError("mkdir", path, ENOTDIR);
  }
  // Create the parent first, then this folder.
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  size_t slash = path.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0) {
    if (base::Error e = mkdirAll(path.substr(0, slash), perm)) return e;
  }
  if (::mkdir(path.c_str(), static_cast<mode_t>(perm)) != 0) {
    const int err = errno;
    // Another process may have made it meanwhile.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return posix::errnoError("mkdir", path, err);
  }
  return {};
}

namespace {

base::Result<FileInfo> statWith(const char* op, int (*fn)(const char*, struct stat*), const std::string& path) {
  struct stat st {};
  if (fn(path.c_str(), &st) != 0) return posix::errnoError(op, path, errno);
  const auto mtime = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return FileInfo{
      S_ISDIR(st.st_mode), S_ISREG(st.st_mode), static_cast<long long>(st.st_size),
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(mtime))};
}

}  // namespace

base::Result<FileInfo> fileStatus(const std::string& path) { return statWith("stat", ::stat, path); }
base::Result<FileInfo> linkStatus(const std::string& path) { return statWith("lstat", ::lstat, path); }

base::Error renameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return posix::errnoError("rename", from + " " + to, errno);
  return {};
}

base::Error renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    return posix::errnoError("rename", from + " " + to, errno);
  }
  // A file system without the flag (some network ones): a second name, which never
  // replaces a file, then the first name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return posix::errnoError("rename", from + " " + to, errno);
  (void)::unlink(from.c_str());
  return {};
}

}  // namespace platform
