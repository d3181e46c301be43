#include "held/probe.h"

#include <chrono>

#include "net/http.h"

namespace held {

namespace {

constexpr auto kProbeTimeout = std::chrono::milliseconds(400);
constexpr size_t kProbeBytes = 512;

}  // namespace

bool isLoopbackAddr(const std::string& addr) {
  // User info, a path, a query or a fragment would make "http://" + addr name another place.
  if (addr.find_first_of("@/?#") != std::string::npos) return false;
  std::string host = addr;
  if (const size_t colon = host.rfind(':'); colon != std::string::npos) host = host.substr(0, colon);
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.erase(0, 1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.pop_back();
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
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
