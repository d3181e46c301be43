// Claiming a held job across processes before it is sent, so that a held job is stamped
// once whatever runs at once (`stamp`, `serve`, the sign-in dialog's retry, `pending
// --retry`, on one or several user sessions). The claim is a lock on a hidden file beside
// the job: the system releases it when its holder ends, so a claim of a dead process is
// free again at once.
#pragma once

#include <optional>
#include <utility>

#include "held/store.h"
#include "platform/file_lock.h"

namespace held {

class Claim {
 public:
  explicit Claim(platform::FileLock lock) : lock_(std::move(lock)) {}
  // After the job's files are gone: the claim file goes too, then the lock.
  void finished() { lock_.removeAndRelease(); }

 private:
  platform::FileLock lock_;
};

// The claim of a held job, or nothing when another process holds it or the job is no longer
// held (another process finished it between the listing and the claim).
std::optional<Claim> claim(const HeldJob& m);

}  // namespace held
