/*
 * Formats failed system calls as text and attaches the SysError as a payload; isExistError and
 * isNotExistError read it back, and an error without that payload matches neither.
 */
#include "platform/syserror.h"

#include "platform/fs.h"

namespace platform {

base::Error sysError(const std::string& op, const std::string& path, const std::string& reason, SysError info) {
  std::string msg = op;
  // For example, "open", "/a" and "denied" give "open /a: denied".
  if (!path.empty()) msg += " " + path;
  msg += ": " + reason;
  return base::Error::withPayload(std::move(msg), info);
}

bool isExistError(const base::Error& err) {
  const SysError* e = base::as<SysError>(err);
  return e && e->kind == SysKind::kExist;
}

bool isNotExistError(const base::Error& err) {
  const SysError* e = base::as<SysError>(err);
  return e && e->kind == SysKind::kNotExist;
}

}  // namespace platform
