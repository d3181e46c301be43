// What platform/dirs.h needs from each system; only the platform's own files use it.
#pragma once

#include <string>

#include "base/result.h"

namespace platform::dirs_os {

// Creates a folder only its owner may use; false when the name is taken.
base::Result<bool> createPrivateDir(const std::string& path);

}  // namespace platform::dirs_os
