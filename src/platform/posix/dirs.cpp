// The folder queries on std::filesystem, which maps onto POSIX directly.
#include <limits.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/dirs.h"
#include "platform/dirs_os.h"
#include "platform/syserror.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Compares the code with portable std::errc conditions, so EEXIST gives kExist, ENOENT kNotExist,
// EACCES kPermission and anything else kOther. The raw value is kept in SysError.
base::Error codeError(const std::string& op, const std::string& path, const std::error_code& ec) {
  SysKind kind = SysKind::kOther;
  if (ec == std::errc::file_exists) kind = SysKind::kExist;
  if (ec == std::errc::no_such_file_or_directory) kind = SysKind::kNotExist;
  if (ec == std::errc::permission_denied) kind = SysKind::kPermission;
  return sysError(op, path, ec.message(), SysError{kind, ec.value()});
}

}  // namespace

base::Result<std::vector<DirEntry>> readDir(const std::string& path) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return codeError("open", path, ec);
  std::vector<DirEntry> out;
  for (const fs::directory_entry& e : it) {
    std::error_code dec;
    // is_directory with its own error code yields false when an entry's type cannot be read, so
    // one such entry is listed as a file instead of failing the listing.
    out.push_back(DirEntry{e.path().filename().string(), e.is_directory(dec)});
  }
  // The iterator has no set order; sorting by name makes the result repeatable, e.g. "b","a"
  // becomes "a","b".
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

base::Result<std::string> workingDir() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  if (ec) return codeError("getwd", "", ec);
  return p.string();
}

namespace dirs_os {

base::Result<bool> createPrivateDir(const std::string& path) {
  std::error_code ec;
  // True only when this call made the folder; an existing folder gives false with no error, which
  // becomes the false result below.
  if (fs::create_directory(path, ec)) {
    // owner_all narrows the new folder to 0700, whatever the umask allowed.
    fs::permissions(path, fs::perms::owner_all, ec);
    return true;
  }
  if (ec) return codeError("mkdir", path, ec);
  return false;
}

// The kernel copies at most PATH_MAX bytes of a path, its terminating zero included.
bool pathFits(const std::string& path) { return path.size() < PATH_MAX; }

}  // namespace dirs_os

base::Result<long long> freeSpace(const std::string& path) {
  std::error_code ec;
  const fs::space_info info = fs::space(path, ec);
  if (ec) return codeError("statfs", path, ec);
  // available is the space an unprivileged process may use, which can be less than the free total.
  return static_cast<long long>(info.available);
}

base::Error setPermissions(const std::string& path, unsigned perm) {
  std::error_code ec;
  // The mask keeps only the 0777 permission bits, dropping setuid, setgid and sticky.
  fs::permissions(path, static_cast<fs::perms>(perm & 0777), ec);
  if (ec) return codeError("chmod", path, ec);
  return {};
}

base::Error touchFile(const std::string& path) {
  std::error_code ec;
  fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
  if (ec) return codeError("utime", path, ec);
  return {};
}

base::Result<std::string> resolveLinks(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::canonical(path, ec);
  if (ec) return codeError("realpath", path, ec);
  return p.string();
}

base::Error removePath(const std::string& path) {
  std::error_code ec;
  // remove returns false both when nothing existed and on failure; only a set ec is an error, so
  // removing a missing path succeeds.
  if (!fs::remove(path, ec) && ec) return codeError("remove", path, ec);
  return {};
}

base::Error removeAll(const std::string& path) {
  std::error_code ec;
  // A missing path removes nothing and sets no error, so it also succeeds.
  fs::remove_all(path, ec);
  if (ec) return codeError("remove", path, ec);
  return {};
}

}  // namespace platform
