// The error of a failed system call, as the platform layer reports it:
// "OP PATH: reason", with the system's error code kept for isExistError and friends.
#pragma once

#include <string>

#include "base/error.h"

namespace platform {

enum class SysKind { kOther, kExist, kNotExist, kPermission };

struct SysError {
  SysKind kind = SysKind::kOther;
  long code = 0;  // errno on POSIX, GetLastError() on Windows
};

// Builds "OP PATH: reason" (or "OP: reason" with no path).
base::Error sysError(const std::string& op, const std::string& path, const std::string& reason, SysError info);

}  // namespace platform
