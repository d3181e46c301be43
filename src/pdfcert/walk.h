// Files of the source repository that sit beside the program (logo, brand fonts, the
// build script) are found by walking up from the working folder.
#pragma once

#include <string>
#include <vector>

namespace pdfcert {

// The file that marks the repository's root folder; walks that respect it end there.
inline constexpr const char* kRepoRootManifest = ".dezoz-idava-root";
inline constexpr int kWalkLevels = 8;

// The working folder and its parents, at most kWalkLevels folders, ending early at the
// top of the file system and, with stopAtRepoRoot, after the folder holding the
// repository root manifest as a regular file. Empty when the working folder is unknown.
std::vector<std::string> upwardDirs(bool stopAtRepoRoot);

}  // namespace pdfcert
