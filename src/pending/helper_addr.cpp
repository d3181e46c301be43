/*
 * Keeps the helper address in one mutex-guarded string that any thread may read or set.
 */
#include "pending/helper_addr.h"

#include <mutex>

namespace pending {

namespace {
std::mutex mu;
std::string addr;
}  // namespace

std::string helperAddr() {
  std::lock_guard lock(mu);
  return addr;
}

void setHelperAddr(const std::string& a) {
  std::lock_guard lock(mu);
  addr = a;
}

}  // namespace pending
