#include "platform/posix/errno_error.h"

#include <cerrno>
#include <cstring>

#include "platform/syserror.h"

namespace platform::posix {

base::Error errnoError(const std::string& op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  // The system texts begin with a capital; the program's messages are lower-case.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  SysKind kind = SysKind::kOther;
  if (err == EEXIST) kind = SysKind::kExist;
  if (err == ENOENT || err == ENOTDIR) kind = SysKind::kNotExist;
  if (err == EACCES || err == EPERM) kind = SysKind::kPermission;
  return sysError(op, path, reason, SysError{kind, err});
}

}  // namespace platform::posix
