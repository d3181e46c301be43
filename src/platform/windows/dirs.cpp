// The folder queries on the Win32 calls themselves, every path in the form that takes any
// length (long_path.h): the C runtime under std::filesystem keeps paths in MAX_PATH buffers
// (_wopendir's _wfullpath among them, which then lists whatever its buffer held).
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "platform/dirs.h"
#include "platform/dirs_os.h"
#include "platform/windows/long_path.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

// Calls `each` with every entry of the folder but "." and "..".
base::Error forEachEntry(const std::string& path, const std::function<void(const WIN32_FIND_DATAW&)>& each) {
  std::string pattern = path;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data{};
  HANDLE h = FindFirstFileW(win::longPath(pattern).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // A drive's root folder may have no entry at all, not even "." and "..".
    const DWORD attrs = GetFileAttributesW(win::longPath(path).c_str());
    if (err == ERROR_FILE_NOT_FOUND && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
      return {};
    return win::lastError("open", path, err);
  }
  for (;;) {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") each(data);
    if (!FindNextFileW(h, &data)) break;
  }
  const DWORD err = GetLastError();
  FindClose(h);
  if (err != ERROR_NO_MORE_FILES) return win::lastError("readdir", path, err);
  return {};
}

}  // namespace

base::Result<std::vector<DirEntry>> readDir(const std::string& path) {
  std::vector<DirEntry> out;
  if (base::Error e = forEachEntry(path, [&](const WIN32_FIND_DATAW& d) {
        out.push_back(DirEntry{win::narrow(d.cFileName), (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
      })) {
    return e;
  }
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

base::Result<std::string> workingDir() {
  const DWORD need = GetCurrentDirectoryW(0, nullptr);
  std::wstring buf(need, L'\0');
  const DWORD n = need ? GetCurrentDirectoryW(need, buf.data()) : 0;
  if (n == 0 || n >= need) return win::lastError("getwd", "", GetLastError());
  buf.resize(n);
  return win::narrow(win::withoutPrefix(buf));
}

namespace dirs_os {

base::Result<bool> createPrivateDir(const std::string& path) {
  // As for files, the profile's ACLs keep others out.
  if (CreateDirectoryW(win::longPath(path).c_str(), nullptr)) return true;
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS) return false;
  return win::lastError("mkdir", path, err);
}

bool pathFits(const std::string& path) { return win::extendedPath(win::widen(path)).size() < win::kMaxLongPath; }

}  // namespace dirs_os

base::Result<long long> freeSpace(const std::string& path) {
  std::wstring dir = win::longPath(path);
  if (!dir.empty() && dir.back() != L'\\') dir += L'\\';  // a share's root needs it
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(dir.c_str(), &available, nullptr, nullptr)) {
    return win::lastError("statfs", path, GetLastError());
  }
  return static_cast<long long>(available.QuadPart);
}

base::Error setPermissions(const std::string& path, unsigned perm) {
  const std::wstring w = win::longPath(path);
  const DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return win::lastError("chmod", path, GetLastError());
  // The owner's write bit is the one Windows has: without it the file is read-only.
  DWORD wanted = (perm & 0200) ? attrs & ~FILE_ATTRIBUTE_READONLY : attrs | FILE_ATTRIBUTE_READONLY;
  if (wanted == attrs) return {};
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileAttributesW(w.c_str(), wanted)) return win::lastError("chmod", path, GetLastError());
  return {};
}

base::Error touchFile(const std::string& path) {
  HANDLE h = CreateFileW(win::longPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win::lastError("utime", path, GetLastError());
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const BOOL ok = SetFileTime(h, nullptr, nullptr, &now);
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) return win::lastError("utime", path, err);
  return {};
}

base::Result<std::string> resolveLinks(const std::string& path) {
  HANDLE h = CreateFileW(win::longPath(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win::lastError("realpath", path, GetLastError());
  std::wstring buf(win::kMaxLongPath, L'\0');
  const DWORD n =
      GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return win::lastError("realpath", path, err);
  buf.resize(n);
  return win::narrow(win::withoutPrefix(buf));
}

namespace {

// Removes one file, link or empty folder that has these attributes.
base::Error removeEntry(const std::string& path, DWORD attrs) {
  const std::wstring w = win::longPath(path);
  // A link to a folder is a folder entry of its own; removing it leaves the target alone.
  const BOOL ok = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str());
  if (!ok) return win::lastError("remove", path, GetLastError());
  return {};
}

// The attributes of a path, or INVALID_FILE_ATTRIBUTES with `err` set unless it is missing.
DWORD attributesOf(const std::string& path, base::Error& err) {
  const DWORD attrs = GetFileAttributesW(win::longPath(path).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) err = win::lastError("remove", path, code);
  }
  return attrs;
}

}  // namespace

base::Error removePath(const std::string& path) {
  base::Error err;
  const DWORD attrs = attributesOf(path, err);
  if (attrs == INVALID_FILE_ATTRIBUTES) return err;  // a missing path is no error
  return removeEntry(path, attrs);
}

base::Error removeAll(const std::string& path) {
  base::Error err;
  const DWORD attrs = attributesOf(path, err);
  if (attrs == INVALID_FILE_ATTRIBUTES) return err;
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::vector<std::string> names;
    if (base::Error e =
            forEachEntry(path, [&](const WIN32_FIND_DATAW& d) { names.push_back(win::narrow(d.cFileName)); })) {
      return e;
    }
    for (const std::string& name : names) {
      if (base::Error e = removeAll(base::joinPath({path, name}))) return e;
    }
  }
  return removeEntry(path, attrs);
}

}  // namespace platform
