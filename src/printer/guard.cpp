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

// An Origin header that is the printer's own: "http://" and a host that names this printer,
// on the printer's port. Pages of any other local server (another port), of another scheme
// or of another site are not.
bool isOwnOrigin(std::string_view origin, const std::string& addr) {
  const auto url = base::splitURL(origin);
  if (!url || url->scheme != "http" || origin != "http://" + url->authority) return false;
  const auto hp = base::splitHostPort(url->authority);
  const auto configured = base::splitHostPort(addr);
  if (!hp || !configured || !namesThisPrinter(url->authority, addr)) return false;
  return (hp->port.empty() ? "80" : hp->port) == configured->port;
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
    if (!isOwnOrigin(base::trimSpace(value), addr)) return Refusal{403, "cross-origin request refused"};
  }
  for (const auto& [name, value] : r.headers) {
    if (base::asciiLower(name) != "sec-fetch-site") continue;
    const std::string site = base::asciiLower(base::trimSpace(value));
    if (site != "same-origin" && site != "none") return Refusal{403, "cross-site request refused"};
  }
  if (r.method == "POST" && mediaType(r.contentType) != "application/ipp") {
    return Refusal{400, "IPP requests need Content-Type: application/ipp"};
  }
  return std::nullopt;
}

}  // namespace printer
