#include "held/probe.h"

#include <chrono>

#include "base/hosts.h"
#include "net/http.h"

namespace held {

namespace {

constexpr auto kProbeTimeout = std::chrono::milliseconds(400);
constexpr size_t kProbeBytes = 512;

}  // namespace

bool isLoopbackAddr(const std::string& addr) {
  // "http://" + addr must name this machine and nothing more: an address splitHostPort takes
  // (no user info, path, query or fragment) with a loopback host, and an IPv6 host only in
  // brackets, the one form a URL carries it in.
  const auto hp = base::splitHostPort(addr);
  if (!hp || !base::isLoopbackHost(hp->host)) return false;
  return addr.front() == '[' || hp->host.find(':') == std::string::npos;
}

bool probeHelper(const std::string& addr) {
  if (addr.empty() || !isLoopbackAddr(addr)) return false;
  net::Request req;
  req.url = "http://" + addr + "/";
  req.timeout = kProbeTimeout;
  req.maxBody = kProbeBytes;
  req.redirects = net::Redirects::kNever;  // a redirect must not lead the probe off the loopback address
  auto resp = net::exchange(req);
  return resp && resp->status == 200 && resp->body.find("Quira TimeStamp") != std::string::npos;
}

}  // namespace held
