// Built on std::filesystem, which maps onto both systems; paths cross as UTF-8 so that
// Windows file names outside the ANSI code page survive.
#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/paths.h"
#include "base/text.h"
#include "platform/dirs.h"
#include "platform/interrupt.h"
#include "platform/syserror.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string fromPath(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

base::Error codeError(const std::string& op, const std::string& path, const std::error_code& ec) {
  SysKind kind = SysKind::kOther;
  if (ec == std::errc::file_exists) kind = SysKind::kExist;
  if (ec == std::errc::no_such_file_or_directory) kind = SysKind::kNotExist;
  if (ec == std::errc::permission_denied) kind = SysKind::kPermission;
  return sysError(op, path, ec.message(), SysError{kind, ec.value()});
}

std::string randomName(const std::string& pattern) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  const std::string part = std::to_string(rng());
  const size_t star = pattern.rfind('*');
  if (star == std::string::npos) return pattern + part;
  return pattern.substr(0, star) + part + pattern.substr(star + 1);
}

constexpr int kTempAttempts = 10000;

}  // namespace

base::Result<std::vector<DirEntry>> readDir(const std::string& path) {
  std::error_code ec;
  fs::directory_iterator it(toPath(path), ec);
  if (ec) return codeError("open", path, ec);
  std::vector<DirEntry> out;
  for (const fs::directory_entry& e : it) {
    std::error_code dec;
    out.push_back(DirEntry{fromPath(e.path().filename()), e.is_directory(dec)});
  }
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

base::Result<std::string> workingDir() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  if (ec) return codeError("getwd", "", ec);
  return fromPath(p);
}

base::Result<std::string> absPath(const std::string& path) {
  if (base::isAbsPath(path)) return base::cleanPath(path);
  auto wd = workingDir();
  if (!wd) return wd.error();
  return base::joinPath({*wd, path});
}

base::Result<std::string> makeTempDir(const std::string& dir, const std::string& pattern) {
  for (int i = 0; i < kTempAttempts; ++i) {
    const std::string path = base::joinPath({dir, randomName(pattern)});
    std::error_code ec;
    if (fs::create_directory(toPath(path), ec)) {
      fs::permissions(toPath(path), fs::perms::owner_all, ec);
      return path;
    }
    if (ec) return codeError("mkdir", path, ec);
  }
  return base::Error("mkdir " + base::joinPath({dir, pattern}) + ": too many names in use");
}

base::Result<File> createTemp(const std::string& dir, const std::string& pattern) {
  for (int i = 0; i < kTempAttempts; ++i) {
    auto f = File::open(base::joinPath({dir, randomName(pattern)}), File::Mode::kCreateExclusive, 0600);
    if (f || !isExistError(f.error())) return f;
  }
  return base::Error("open " + base::joinPath({dir, pattern}) + ": too many names in use");
}

namespace {

// A hidden temporary file in `dir` for a file to be named `name` ("." + name + random part +
// ".tmp", so folder watchers pass it by), filled and closed; returns its path. On failure
// it is gone again.
base::Result<std::string> filledTemp(const std::string& dir, const std::string& name,
                                     const std::function<base::Error(File&)>& fill, bool flush) {
  // The name is cut so that a long target name still leaves room for the random part.
  auto temp = createTemp(dir, "." + std::string(base::cutUTF8(name, 200)) + ".*.tmp");
  if (!temp) return temp.error();
  const std::string tempPath = temp->path();
  removeOnInterrupt(tempPath);  // the caller forgets it once it is renamed or removed
  base::Error e = fill(*temp);
  if (!e && flush) e = temp->sync();
  if (base::Error closeErr = temp->close(); !e) e = closeErr;
  if (!e) return tempPath;
  (void)removePath(tempPath);
  forgetOnInterrupt(tempPath);
  return e;
}

}  // namespace

base::Error replaceFileWith(const std::string& path, unsigned perm, const std::function<base::Error(File&)>& fill,
                            bool flush) {
  auto temp = filledTemp(base::dirName(path), base::baseName(path), fill, flush);
  if (!temp) return temp.error();
  base::Error e = setPermissions(*temp, perm);
  if (!e) e = renameFile(*temp, path);
  if (e) (void)removePath(*temp);
  forgetOnInterrupt(*temp);
  return e;
}

base::Error replaceFile(const std::string& path, std::string_view data, unsigned perm) {
  return replaceFileWith(path, perm, [&](File& f) { return f.write(data); });
}

base::Result<NumberedFile> createNumberedWith(const std::string& folder, const std::string& wanted,
                                              const std::function<base::Error(File&)>& fill,
                                              const std::function<std::string(int)>& nameFor) {
  auto temp = filledTemp(folder, wanted, fill, /*flush=*/false);
  if (!temp) return temp.error();
  for (int i = 1; i <= kMaxNumberedNames; ++i) {
    const std::string name = nameFor(i);
    if (name.empty()) continue;
    const std::string path = base::joinPath({folder, name});
    base::Error e = renameNoReplace(*temp, path);
    if (!e) {
      forgetOnInterrupt(*temp);
      return NumberedFile{path, i};
    }
    if (!isExistError(e)) {
      (void)removePath(*temp);
      forgetOnInterrupt(*temp);
      return e;
    }
  }
  (void)removePath(*temp);
  forgetOnInterrupt(*temp);
  return base::errorf("no free file name for {} in {}", wanted, folder);
}

base::Result<long long> freeSpace(const std::string& path) {
  std::error_code ec;
  const fs::space_info info = fs::space(toPath(path), ec);
  if (ec) return codeError("statfs", path, ec);
  return static_cast<long long>(info.available);
}

base::Error setPermissions(const std::string& path, unsigned perm) {
  std::error_code ec;
  fs::permissions(toPath(path), static_cast<fs::perms>(perm & 0777), ec);
  if (ec) return codeError("chmod", path, ec);
  return {};
}

base::Error touchFile(const std::string& path) {
  std::error_code ec;
  fs::last_write_time(toPath(path), fs::file_time_type::clock::now(), ec);
  if (ec) return codeError("utime", path, ec);
  return {};
}

base::Result<std::string> resolveLinks(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::canonical(toPath(path), ec);
  if (ec) return codeError("realpath", path, ec);
  return fromPath(p);
}

base::Error removePath(const std::string& path) {
  std::error_code ec;
  if (!fs::remove(toPath(path), ec) && ec) return codeError("remove", path, ec);
  return {};
}

base::Error removeAll(const std::string& path) {
  std::error_code ec;
  fs::remove_all(toPath(path), ec);
  if (ec) return codeError("remove", path, ec);
  return {};
}

}  // namespace platform
