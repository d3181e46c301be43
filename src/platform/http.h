// One HTTP(S) exchange over the system's client: libcurl on POSIX, WinHTTP on Windows.
// Both verify TLS, follow redirects as the request says (up to 10 in a row, never dropping
// from https to http), never send a loopback request through a proxy, and bound the exchange by a connect
// time-out, a stall limit and an optional total time-out.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Which redirects a request follows (at most 10 in a row).
enum class HttpRedirects {
  kFollow,      // any (an https exchange never moves to http)
  kSameOrigin,  // only to the same scheme, host and port; any other is the answer itself, so
                // credentials in the request's headers or body never reach another host
  kNever,       // none: a redirect is the answer
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // Whole exchange; zero means no limit beyond the connect and stall limits.
  std::chrono::milliseconds timeout{0};
  // Keep at most this many bytes of the answer (the rest is not read); zero keeps all.
  size_t maxBody = 0;
  HttpRedirects redirects = HttpRedirects::kFollow;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // names as the server sent them
  std::string body;
  bool truncated = false;  // the body was cut at maxBody

  // The first header of that name, ignoring letter case; empty when absent.
  std::string header(const std::string& name) const;
};

// Connecting gives up after this long.
inline constexpr std::chrono::seconds kConnectTimeout{30};
// An exchange is abandoned when no byte has moved for this long, so a hung server cannot
// hold a caller for ever while a slow but live answer still completes.
inline constexpr std::chrono::seconds kStallLimit{120};

// Sends one request. Transport failures (DNS, connect, TLS, time-out, stall) are errors
// holding the client's reason alone; any HTTP status is a response.
base::Result<HttpResponse> httpExchange(const HttpRequest& req);

}  // namespace platform
