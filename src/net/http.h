// The one HTTPS client of the program (libcurl): per-request headers, TLS verification on,
// a connect time-out, a stall limit, an optional total time-out and body cap.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace net {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Which redirects a request follows (at most 10 in a row).
enum class Redirects {
  Follow,      // any, as the platform client does (an https exchange never moves to http)
  SameOrigin,  // only to the same scheme, host and port; any other is the answer itself, so
               // credentials in the request's headers or body never reach another host
  Never,       // none: a redirect is the answer
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // Whole exchange; zero means no limit beyond the connect and stall limits.
  std::chrono::milliseconds timeout{0};
  // Keep at most this many bytes of the answer (the rest is not read); zero keeps all.
  size_t maxBody = 0;
  Redirects redirects = Redirects::Follow;
};

struct Response {
  int status = 0;
  Headers headers;  // names as the server sent them
  std::string body;
  bool truncated = false;  // the body was cut at maxBody

  // The first header of that name, ignoring letter case; empty when absent.
  std::string header(const std::string& name) const;
};

// A request sender; components take one so tests and callers can replace or wrap it.
using Sender = std::function<base::Result<Response>(const Request&)>;

// Connecting gives up after this long.
inline constexpr std::chrono::seconds kConnectTimeout{30};
// An exchange is abandoned when no byte has moved for this long, so a hung server cannot
// hold a caller for ever while a slow but live answer still completes.
inline constexpr std::chrono::seconds kStallLimit{120};

// Sends one request. Transport failures (DNS, connect, TLS, time-out, stall) are errors;
// any HTTP status is a Response.
base::Result<Response> Do(const Request& req);

// The URL with any password in its user-info part replaced by "xxxxx".
std::string redactURL(const std::string& url);

}  // namespace net
