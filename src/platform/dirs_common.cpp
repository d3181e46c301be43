// Temporary files and folders, and files written whole through them: the same on every
// system over the folder queries each system implements (posix/dirs.cpp, windows/dirs.cpp).
#include <algorithm>
#include <random>

#include "base/paths.h"
#include "base/text.h"
#include "platform/dirs.h"
#include "platform/dirs_os.h"
#include "platform/interrupt.h"

namespace platform {

namespace {

using Random = std::mt19937;

// `pattern` with its last "*" replaced by `part` (appended when there is none).
std::string withPart(const std::string& pattern, const std::string& part) {
  const size_t star = pattern.rfind('*');
  if (star == std::string::npos) return pattern + part;
  return pattern.substr(0, star) + part + pattern.substr(star + 1);
}

std::string randomName(const std::string& pattern) {
  static thread_local Random rng{std::random_device{}()};
  return withPart(pattern, std::to_string(rng()));
}

// The pattern of the hidden temporary file a file named `name` is written through: "." +
// name + random part + ".tmp", so folder watchers pass it by; the name is cut so that a long
// one still leaves room for the random part.
std::string temporaryPattern(const std::string& name) { return "." + std::string(base::cutUTF8(name, 200)) + ".*.tmp"; }

constexpr int kTempAttempts = 10000;

}  // namespace

base::Result<std::string> absPath(const std::string& path) {
  if (base::isAbsPath(path)) return base::cleanPath(path);
  auto wd = workingDir();
  if (!wd) return wd.error();
  return base::joinPath({*wd, path});
}

base::Result<std::string> makeTempDir(const std::string& dir, const std::string& pattern) {
  for (int i = 0; i < kTempAttempts; ++i) {
    const std::string path = base::joinPath({dir, randomName(pattern)});
    auto created = dirs_os::createPrivateDir(path);
    if (!created) return created.error();
    if (*created) return path;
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

// A hidden temporary file in `dir` for a file to be named `name` (temporaryPattern), filled
// and closed; returns its path. On failure it is gone again.
base::Result<std::string> filledTemp(const std::string& dir, const std::string& name,
                                     const std::function<base::Error(File&)>& fill, bool flush) {
  auto temp = createTemp(dir, temporaryPattern(name));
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

bool namesFit(const std::string& folder, const std::vector<std::string>& names) {
  const std::string widestPart = std::to_string(Random::max());
  return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return dirs_os::pathFits(base::joinPath({folder, name})) &&
           dirs_os::pathFits(base::joinPath({folder, withPart(temporaryPattern(name), widestPart)}));
  });
}

}  // namespace platform
