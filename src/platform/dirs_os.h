// What platform/dirs.h needs from each system; only the platform's own files use it.
#pragma once

#include <string>

#include "base/result.h"

namespace platform::dirs_os {

// Creates a folder only its owner may use; false when the name is taken.
base::Result<bool> createPrivateDir(const std::string& path);
// Whether the system takes a path this long in its file calls.
bool pathFits(const std::string& path);

}  // namespace platform::dirs_os
