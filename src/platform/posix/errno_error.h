// Turns errno into the platform's error value.
#pragma once

#include <string>

#include "base/error.h"

namespace platform::posix {

base::Error errnoError(const std::string& op, const std::string& path, int err);

}  // namespace platform::posix
