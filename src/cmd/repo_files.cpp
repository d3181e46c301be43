/*
 * Finds program files from the executable's location. exeDirHint resolves links, exeDirs adds up
 * to two parent folders, and repoRootHint walks up from each of those looking for a folder that
 * isRepoRoot accepts. findRepoFile and locateScript try their candidate folders in order through
 * firstExisting. firstExisting records each distinct absolute path it checks, so a miss can list
 * them. An unknown executable location yields no candidates rather than the working folder.
 */
#include "cmd/repo_files.h"

#include <algorithm>
#include <set>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "pdfcert/walk.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace cmd {

namespace {

bool isFile(const std::string& path) {
  auto info = platform::fileStatus(path);
  return info && !info->isDir;
}

bool isDir(const std::string& path) {
  auto info = platform::fileStatus(path);
  return info && info->isDir;
}

// The repository root holds the root manifest and either the platform folder or the stamp
// job's source file.
bool isRepoRoot(const std::string& dir) {
  if (!isFile(base::joinPath({dir, pdfcert::kRepoRootManifest}))) return false;
  return isDir(base::joinPath({dir, "platform"})) || isFile(base::joinPath({dir, "src", "job", "job.cpp"}));
}

// The first existing candidate (each joined with rel); the tried absolute paths go to `tried`.
std::string firstExisting(const std::vector<std::string>& dirs, const std::string& rel,
                          std::vector<std::string>& tried) {
  for (const std::string& dir : dirs) {
    auto abs = platform::absPath(base::joinPath({dir, rel}));
    if (!abs) continue;
    // Skips a path already tried, so a folder reached by two routes is checked and listed once.
    if (std::find(tried.begin(), tried.end(), *abs) != tried.end()) continue;
    tried.push_back(*abs);
    if (isFile(*abs)) return *abs;
  }
  return "";
}

// exeDirHint and its parents up to `levels` steps; nothing when it is unknown, because "."
// would be the working folder.
std::vector<std::string> exeDirs(int levels) {
  const std::string exe = exeDirHint();
  if (exe == ".") return {};
  std::vector<std::string> out{exe};
  // With levels 2 the list is the folder, the folder joined with "..", and that joined with ".."
  // again: three entries.
  for (int i = 1; i <= levels; ++i) out.push_back(base::joinPath({out.back(), ".."}));
  return out;
}

base::Result<std::string> locateScript(const std::string& name, bool besideExe) {
  auto found = findRepoFile({"platform", "windows", "scripts", name});
  // A copy in the repository wins over any copy beside the executable.
  if (found) return found;
  std::vector<std::string> dirs;
  if (const std::string exe = exeDirHint(); exe != ".") {
    dirs = {base::joinPath({exe, "scripts"}), base::joinPath({exe, "..", "scripts"})};
    // The executable's own folder is tried, last, only when besideExe is set.
    if (besideExe) dirs.push_back(exe);
  }
  std::vector<std::string> tried;
  if (std::string path = firstExisting(dirs, name, tried); !path.empty()) return path;
  // When nothing lies beside the executable either, this returns the repository search's error,
  // whose list of tried paths leaves out these folders.
  return found;
}

}  // namespace

std::string exeDir() {
  auto exe = platform::executablePath();
  return exe ? base::dirName(*exe) : ".";
}

std::string exeDirHint() {
  auto exe = platform::executablePath();
  if (!exe) return ".";
  auto resolved = platform::resolveLinks(*exe);
  return base::dirName(resolved ? *resolved : *exe);
}

std::string repoRootHint() {
  std::set<std::string> visited;
  for (const std::string& start : exeDirs(2)) {
    auto dir = platform::absPath(start);
    if (!dir) continue;
    std::string d = *dir;
    // Each start walks at most kWalkLevels folders; reaching a folder already checked from an
    // earlier start ends that walk.
    for (int level = 0; level < pdfcert::kWalkLevels && visited.insert(d).second; ++level) {
      if (isRepoRoot(d)) return d;
      const std::string parent = base::dirName(d);
      // A folder that is its own parent ends the walk, so the loop cannot spin at the top.
      if (parent == d) break;
      d = parent;
    }
  }
  return ".";
}

base::Result<std::string> findRepoFile(std::initializer_list<std::string_view> elements) {
  const std::string rel = base::joinPath(elements);
  std::vector<std::string> dirs;
  // The repository root, when found, is tried before the executable's folders.
  if (const std::string root = repoRootHint(); root != ".") dirs.push_back(root);
  for (const std::string& dir : exeDirs(2)) dirs.push_back(dir);
  std::vector<std::string> tried;
  if (std::string path = firstExisting(dirs, rel, tried); !path.empty()) return path;
  return base::Error("not found: " + rel + " (tried " + base::join(tried, ", ") + ")");
}

base::Result<std::string> locateWindowsTrayScript() { return locateScript("quira-tray.ps1", true); }

base::Result<std::string> locateWindowsStartupInstaller() { return locateScript("install-tray-startup.ps1", false); }

}  // namespace cmd
