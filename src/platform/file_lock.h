// An exclusive lock on a file, shared by every process of the machine and released by the
// system when its holder ends in any way (kill -9 included), so a lock never goes stale.
#pragma once

#include <string>

#include "base/result.h"

namespace platform {

class FileLock {
 public:
  FileLock() = default;  // holds nothing
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool held() const { return handle_ != -1; }
  const std::string& path() const { return path_; }
  // Deletes the lock's file while still holding it (where the system allows), then releases.
  void removeAndRelease();
  // Gives the held lock's file another name (replacing what has it); the lock stays held,
  // so whoever finds the file under the new name finds it locked.
  base::Error renameTo(const std::string& to);
  void release();

 private:
  friend base::Result<FileLock> tryLockFile(const std::string& path);
  friend base::Result<FileLock> tryLockExistingFile(const std::string& path);
  long long handle_ = -1;
  std::string path_;
};

// Creates `path` (owner-only, never through a link) when missing and takes its lock without
// waiting: a lock that does not hold anything when another process has it.
base::Result<FileLock> tryLockFile(const std::string& path);
// Takes the lock of the file that is at `path` without waiting, never creating one: a lock
// that holds nothing when there is no such file, when another process has its lock, or when
// the file was removed or replaced while the lock was taken (its holder, done with it, had
// just removed it: a lock on the old file would pass for the holder's end).
base::Result<FileLock> tryLockExistingFile(const std::string& path);

}  // namespace platform
