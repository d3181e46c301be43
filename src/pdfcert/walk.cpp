/*
 * Builds the nearest-first list of folders that data-file lookups try in turn, adding each folder
 * before testing it for the marker so the root folder itself is included.
 */
#include "pdfcert/walk.h"

#include "base/paths.h"
#include "platform/dirs.h"

namespace pdfcert {

std::vector<std::string> upwardDirs() {
  std::vector<std::string> out;
  auto wd = platform::workingDir();
  if (!wd) return out;
  std::string dir = *wd;
  for (int i = 0; i < kWalkLevels; ++i) {
    out.push_back(dir);
    const auto marker = platform::fileStatus(base::joinPath({dir, kRepoRootManifest}));
    if (marker && marker->isRegular) break;
    const std::string parent = base::dirName(dir);
    // The parent of the top folder is itself, which ends the walk.
    if (parent == dir) break;
    dir = parent;
  }
  return out;
}

}  // namespace pdfcert
