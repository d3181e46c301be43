/*
 * Takes a non-blocking exclusive lock on the first byte of a file with LockFileEx and keeps the
 * open handle in FileLock as a long long, where -1 means no lock is held. Contention is not an
 * error: both try functions then return a FileLock without a handle, and return errors only for
 * other open or lock failures. removeAndRelease marks the file for deletion before closing it, and
 * tryLockExistingFile treats a file in that state as not lockable.
 */
#include "platform/file_lock.h"

#include <windows.h>

#include "platform/windows/long_path.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

// The handle passes through intptr_t so that the pointer-sized value round-trips through the long
// long field.
HANDLE asHandle(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

}  // namespace

void FileLock::release() {
  if (handle_ == -1) return;
  CloseHandle(asHandle(handle_));  // closing the handle releases the lock
  handle_ = -1;
}

void FileLock::removeAndRelease() {
  if (handle_ != -1) DeleteFileW(win::longPath(path_).c_str());  // takes effect when the handle closes
  release();
}

base::Result<FileLock> tryLockFile(const std::string& path) {
  HANDLE h = CreateFileW(win::longPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win::lastError("open", path, GetLastError());
  FileLock lock;
  lock.path_ = path;
  OVERLAPPED at{};
  // The lock range is one byte at offset zero; with FAIL_IMMEDIATELY, a lock held elsewhere fails
  // at once instead of waiting.
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    // The returned lock carries the path but handle_ stays -1, so it reads as not acquired.
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return lock;
    return win::lastError("lock", path, err);
  }
  lock.handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h));
  return lock;
}

base::Result<FileLock> tryLockExistingFile(const std::string& path) {
  HANDLE h = CreateFileW(win::longPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // A file whose deletion is pending (its holder removed it) refuses to be opened.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_ACCESS_DENIED) return FileLock();
    return win::lastError("open", path, err);
  }
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return FileLock();
    return win::lastError("lock", path, err);
  }
  // Removed by its holder after it was opened here: the file goes when the last handle closes.
  FILE_STANDARD_INFO info{};
  // This check runs after locking: a holder that deleted the file and released it between this
  // open and the lock leaves a doomed file, and that file is reported as not acquired.
  if (!GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) || info.DeletePending) {
    CloseHandle(h);
    return FileLock();
  }
  FileLock lock;
  lock.path_ = path;
  lock.handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h));
  return lock;
}

}  // namespace platform
