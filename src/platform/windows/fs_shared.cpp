// Files in folders that other users or programs can write to: the shared log folder and
// the drop folder. Everything is checked on the open handle, never on the name again.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include "base/quote.h"
#include "platform/fs.h"
#include "platform/windows/long_path.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

// What a handle names: a reparse point (link, junction), a folder, or a file with more
// than one name is no plain file.
bool plainSingleName(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
  return info.nNumberOfLinks == 1;
}

}  // namespace

base::Result<File> File::openSharedAppend(const std::string& folder, const std::string& name) {
  const DWORD dirAttrs = GetFileAttributesW(win::longPath(folder).c_str());
  if (dirAttrs == INVALID_FILE_ATTRIBUTES) return win::lastError("open", folder, GetLastError());
  if (!(dirAttrs & FILE_ATTRIBUTE_DIRECTORY) || (dirAttrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return base::errorf("{} is not a folder (a link?)", base::quote(folder));
  }
  const std::string path = folder + "\\" + name;
  // A new file grants access to its owner and the system only, whatever the folder passes on.
  PSECURITY_DESCRIPTOR sd = nullptr;
  (void)ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FA;;;SY)", SDDL_REVISION_1, &sd,
                                                             nullptr);
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE h = CreateFileW(win::longPath(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, sd ? &sa : nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const DWORD openErr = GetLastError();
  if (sd) LocalFree(sd);
  if (h == INVALID_HANDLE_VALUE) return win::lastError("open", path, openErr);
  if (!plainSingleName(h)) {
    CloseHandle(h);
    return base::errorf("{} is a link, not a plain file, or has another name", base::quote(path));
  }
  File f;
  f.handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h));
  f.path_ = path;
  return f;
}

base::Result<File> File::openFinished(const std::string& path) {
  // Without FILE_SHARE_WRITE the open fails while any other handle may write to the file.
  HANDLE h = CreateFileW(win::longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) {
      return base::wrapf(kErrStillWritten, "{} is still open for writing", base::quote(path));
    }
    return win::lastError("open", path, err);
  }
  if (!plainSingleName(h)) {
    CloseHandle(h);
    return base::wrapf(kErrNotPlainFile, "{} is a link, not a plain file, or has another name", base::quote(path));
  }
  File f;
  f.handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h));
  f.path_ = path;
  return f;
}

}  // namespace platform
