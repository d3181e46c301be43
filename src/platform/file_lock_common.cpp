// What a file lock is on every system: owning its handle, moved, released when it goes.
// Releasing and taking the lock are each system's own (posix/, windows/).
#include <utility>

#include "platform/file_lock.h"
#include "platform/fs.h"

namespace platform {

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

base::Error FileLock::renameTo(const std::string& to) {
  if (base::Error e = renameFile(path_, to)) return e;
  path_ = to;
  return {};
}

}  // namespace platform
