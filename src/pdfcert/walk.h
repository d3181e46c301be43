// Data files of the source repository (logo, brand fonts) are found by walking up from the
// working folder. Never code: what the program runs is found only beside its executable.
#pragma once

#include <string>
#include <vector>

namespace pdfcert {

// The file that marks the repository's root folder; walks end there.
inline constexpr const char* kRepoRootManifest = ".dezoz-idava-root";
inline constexpr int kWalkLevels = 8;

// The working folder and its parents, at most kWalkLevels folders, ending early at the
// top of the file system and after the folder holding the repository root manifest as a
// regular file. Empty when the working folder is unknown.
std::vector<std::string> upwardDirs();

}  // namespace pdfcert
