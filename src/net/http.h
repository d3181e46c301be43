// The one HTTPS client of the program, over the system's HTTP client (platform/http.h):
// per-request headers, TLS verification on, a connect time-out, a stall limit, an optional
// total time-out and body cap.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "platform/http.h"

namespace net {

using Headers = platform::HttpHeaders;
using Redirects = platform::HttpRedirects;
using Request = platform::HttpRequest;
using Response = platform::HttpResponse;

// A request sender; components take one so tests and callers can replace or wrap it.
using Sender = std::function<base::Result<Response>(const Request&)>;

// Sends one request. Transport failures are errors "METHOD URL: reason" (any password in
// the URL hidden); any HTTP status is a Response.
base::Result<Response> exchange(const Request& req);

// The URL with any password in its user-info part replaced by "xxxxx".
std::string redactURL(const std::string& url);

}  // namespace net
