// Files that ship beside the program or sit in its source repository (the tray scripts, the
// printer installer), found from the executable's own location only. A folder the user
// merely stands in never supplies a script that the program runs, so neither the working
// folder nor its parents are searched.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/result.h"

namespace cmd {

// The folder of the running executable as started, or "." when it cannot be determined.
std::string exeDir();
// The same with symbolic links resolved.
std::string exeDirHint();
// The source repository root found by walking up from the executable's folder, or ".".
std::string repoRootHint();
// The first existing file (not a folder) among the repository root and the executable's
// folder and its two parents, each joined with the elements; else
// "not found: REL (tried PATHS)".
base::Result<std::string> findRepoFile(std::initializer_list<std::string_view> elements);

base::Result<std::string> locateWindowsTrayScript();
base::Result<std::string> locateWindowsStartupInstaller();

}  // namespace cmd
