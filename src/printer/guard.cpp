#include "printer/guard.h"

#include "base/hosts.h"
#include "base/text.h"

namespace printer {

namespace {

// A host:port that names this machine: loopback, or the configured address's host.
bool namesThisPrinter(std::string_view authority, const std::string& addr) {
  const auto hp = base::splitHostPort(authority);
  if (!hp) return false;
  if (base::isLoopbackHost(hp->host)) return true;
  const auto configured = base::splitHostPort(addr);
  return configured && hp->host == configured->host;
}

// The media type of a Content-Type value, without parameters, lower-cased.
std::string mediaType(const std::string& contentType) {
  return base::asciiLower(base::trimSpace(contentType.substr(0, contentType.find(';'))));
}

}  // namespace

std::optional<Refusal> refuseRequest(const HTTPRequest& r, const std::string& addr) {
  if (!namesThisPrinter(r.host, addr)) return Refusal{400, "invalid Host header"};
  for (const auto& [name, value] : r.headers) {
    if (base::asciiLower(name) != "origin") continue;
    const auto url = base::splitURL(base::trimSpace(value));
    if (!url || (url->scheme != "http" && url->scheme != "https") || !namesThisPrinter(url->authority, addr)) {
      return Refusal{403, "cross-origin request refused"};
    }
  }
  if (base::asciiLower(base::trimSpace(r.header("Sec-Fetch-Site"))) == "cross-site") {
    return Refusal{403, "cross-site request refused"};
  }
  if (r.method == "POST" && mediaType(r.contentType) != "application/ipp") {
    return Refusal{400, "IPP requests need Content-Type: application/ipp"};
  }
  return std::nullopt;
}

}  // namespace printer
