#include "held/claim.h"

#include "platform/fs.h"

namespace held {

std::optional<Claim> claim(const HeldJob& m) {
  auto lock = platform::tryLockFile(m.claimFile());
  if (!lock || !lock->held()) return std::nullopt;
  // Listed before the lock was taken: a process that finished the job meanwhile removed it.
  if (!platform::fileStatus(m.meta()) || !platform::fileStatus(m.pdf())) return std::nullopt;
  return Claim(std::move(*lock));
}

}  // namespace held
