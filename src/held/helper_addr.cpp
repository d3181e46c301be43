/*
 * Keeps the helper address in one process-wide string guarded by a mutex, so the serve command can
 * set it while other threads read it; notification text is extended with the queue URL built from
 * it.
 */
#include "held/helper_addr.h"

#include <mutex>

#include "platform/env.h"
#include "printer/address.h"

namespace held {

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

std::string configuredHelperAddr() {
  if (std::string a = platform::getEnv("QUIRA_IPP_ADDR"); !a.empty()) return a;
  return printer::kDefaultAddr;
}

std::string notifyQueueHint(const std::string& body) {
  const std::string addr = helperAddr();
  if (addr.empty()) return body;
  const std::string url = printer::queueUrl(addr);
  // A body that already contains the URL comes back unchanged, so applying this twice adds the URL
  // only once.
  if (body.find(url) != std::string::npos) return body;
  return body + " \u00b7 " + url;
}

}  // namespace held
