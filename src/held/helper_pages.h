// What the running helper serves about its held jobs: the /queue page, the /status
// document and the extra lines of its health page. The hooks take a small request and
// return a reply, so the HTTP server stays the only code that sees Boost.Beast.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace held {

struct HTTPRequest {
  std::string method;
  std::string host;  // the Host header
};
struct HTTPReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
HTTPReply handleQueueHTTP(const HTTPRequest& req);
HTTPReply handleStatusHTTP(const HTTPRequest& req);

// Extra lines for the helper's plain-text health page.
std::string helperExtraHealth();

}  // namespace held
