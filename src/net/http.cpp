/*
 * Sends requests through the platform client, prefixing transport errors with the method and a
 * masked URL.
 */
#include "net/http.h"

namespace net {

base::Result<Response> exchange(const Request& req) {
  auto resp = platform::httpExchange(req);
  if (!resp) return base::Error(req.method + " " + redactURL(req.url) + ": " + resp.error().message());
  return resp;
}

std::string redactURL(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t hostStart = scheme + 3;
  const size_t pathStart = url.find_first_of("/?#", hostStart);
  const size_t at = url.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
  if (at == std::string::npos || at < hostStart) return url;
  const size_t colon = url.find(':', hostStart);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "xxxxx" + url.substr(at);
}

}  // namespace net
