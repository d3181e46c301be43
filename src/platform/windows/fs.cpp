/*
 * Implements File, an owning wrapper of a Windows file handle kept as a long long with -1 for
 * closed, plus folder creation, status and rename, all through the wide calls with paths passed
 * through win::longPath. File::open turns each Mode into an access right and a creation
 * disposition. read and write move at most 0x40000000 bytes per call. close clears the handle
 * before closing it, so the destructor and a moved-from object do nothing. Failures become
 * win::lastError values naming the operation and the path.
 */
#include "platform/fs.h"

#include <windows.h>

#include <vector>

#include "platform/windows/long_path.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

HANDLE asHandle(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

}  // namespace

// Leaving the source at -1 keeps its destructor from closing the moved handle.
File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The handle already held is closed before the other's is taken; the self-assignment check
    // keeps an object from closing its own handle.
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { close(); }

base::Result<File> File::open(const std::string& path, Mode mode, unsigned perm) {
  (void)perm;  // permission bits have no Windows equivalent; the profile's ACLs apply
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::kRead: break;
    case Mode::kAppend:
      // Append data alone grants no read right; OPEN_ALWAYS creates a missing file.
      access = FILE_APPEND_DATA;
      disposition = OPEN_ALWAYS;
      break;
    case Mode::kTruncate:
      access = GENERIC_WRITE;
      // CREATE_ALWAYS truncates an existing file, while CREATE_NEW below fails if the file exists.
      disposition = CREATE_ALWAYS;
      break;
    case Mode::kCreateExclusive:
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
  }
  HANDLE h = CreateFileW(win::longPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win::lastError("open", path, GetLastError());
  File f;
  f.handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h));
  f.path_ = path;
  return f;
}

bool File::isOpen() const { return handle_ != -1; }

base::Result<size_t> File::read(char* buf, size_t n) {
  DWORD got = 0;
  // ReadFile takes a DWORD count, so a request over 1 GiB reads at most 0x40000000 bytes and
  // returns that shorter count.
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!ReadFile(asHandle(handle_), buf, want, &got, nullptr)) {
    const DWORD err = GetLastError();
    // End of file and a pipe closed by its writer both read as zero bytes.
    if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return size_t{0};
    return win::lastError("read", path_, err);
  }
  return static_cast<size_t>(got);
}

base::Error File::write(std::string_view data) {
  while (!data.empty()) {
    DWORD put = 0;
    const DWORD want = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
    if (!WriteFile(asHandle(handle_), data.data(), want, &put, nullptr)) {
      return win::lastError("write", path_, GetLastError());
    }
    // A short write advances the view, and the loop sends the rest.
    data.remove_prefix(put);
  }
  return {};
}

base::Result<long long> File::copyFrom(File& source) { return copyThroughBuffer(source, 0); }

base::Error File::sync() {
  if (!FlushFileBuffers(asHandle(handle_))) return win::lastError("sync", path_, GetLastError());
  return {};
}

base::Error File::close() {
  if (handle_ == -1) return {};
  HANDLE h = asHandle(handle_);
  handle_ = -1;
  // Because handle_ is already -1, a failed close is reported once and the destructor does not
  // retry it.
  if (!CloseHandle(h)) return win::lastError("close", path_, GetLastError());
  return {};
}

base::Error mkdirAll(const std::string& path, unsigned perm) {
  (void)perm;  // as for files: the profile's ACLs apply
  const std::wstring w = win::longPath(path);
  // The missing folders from `w` up to the first that exists (never above the root),
  // created from the top down.
  std::vector<std::wstring> missing;
  std::wstring at = w;
  for (;;) {
    while (at.size() > 1 && (at.back() == L'\\' || at.back() == L'/')) at.pop_back();
    const DWORD attrs = GetFileAttributesW(at.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
      if (attrs & FILE_ATTRIBUTE_DIRECTORY) break;
      // An existing non-folder on the path ends the call with ERROR_DIRECTORY before anything is
      // created.
      return win::lastError("mkdir", win::narrow(win::withoutPrefix(at)), ERROR_DIRECTORY);
    }
    missing.push_back(at);
    const size_t sep = at.find_last_of(L"\\/");
    // The walk stops at the root: for "C:\a\b", rootLength is 3, so "C:\a\b" and "C:\a" are
    // gathered and the separator at index 2 ends the loop.
    if (sep == std::wstring::npos || sep < win::rootLength(at)) break;
    at.resize(sep);
  }
  for (auto dir = missing.rbegin(); dir != missing.rend(); ++dir) {
    if (CreateDirectoryW(dir->c_str(), nullptr)) continue;
    const DWORD err = GetLastError();
    // A folder that exists after a failed create, as when another process made it first, counts as
    // success.
    const DWORD again = GetFileAttributesW(dir->c_str());
    if (again == INVALID_FILE_ATTRIBUTES || !(again & FILE_ATTRIBUTE_DIRECTORY)) {
      return win::lastError("mkdir", win::narrow(win::withoutPrefix(*dir)), err);
    }
  }
  return {};
}

namespace {

base::Result<FileInfo> statWith(const char* op, const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(win::longPath(path).c_str(), GetFileExInfoStandard, &data)) {
    return win::lastError(op, path, GetLastError());
  }
  const long long size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // FILETIME counts 100 ns ticks since 1601-01-01; the Unix epoch is 11644473600 s later.
  const long long ticks =
      (static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // Example: a FILETIME of 116444736000000000 ticks gives zero nanoseconds, which is the Unix
  // epoch.
  const auto sinceEpoch = std::chrono::nanoseconds((ticks - 116444736000000000LL) * 100);
  return FileInfo{isDir, !isDir && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0, size,
                  std::chrono::system_clock::time_point(
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch))};
}

}  // namespace

base::Result<FileInfo> fileStatus(const std::string& path) { return statWith("stat", path); }
// Attributes are read from the entry itself; links are not followed.
base::Result<FileInfo> linkStatus(const std::string& path) { return statWith("lstat", path); }

base::Error renameFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(win::longPath(from).c_str(), win::longPath(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return win::lastError("rename", from + " " + to, GetLastError());
  }
  return {};
}

base::Error renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING, the move fails when the target exists.
  if (!MoveFileExW(win::longPath(from).c_str(), win::longPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return win::lastError("rename", from + " " + to, GetLastError());
  }
  return {};
}

}  // namespace platform
