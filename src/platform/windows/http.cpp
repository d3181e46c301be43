/*
 * Sends HTTP requests through WinHTTP and follows redirects by hand: httpExchange calls
 * exchangeOnce once per hop, then decides from the status, the Location header and the request's
 * redirect policy whether and how to continue. Each hop opens its own session, connection and
 * request handles and picks a proxy from environment variables. It resets time-outs before sending
 * and before each read, using the step limits and the time left since the single start time taken
 * in httpExchange. The body is read up to maxBody, and failures become messages from winhttp.dll's
 * message table.
 */
#include "platform/http.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "platform/env.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one WinHTTP handle and closes it on scope exit, so every early return in exchangeOnce
// releases the request, connection and session in reverse order of creation.
struct Handle {
  HINTERNET h = nullptr;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// The reason for a WinHTTP failure, from winhttp.dll's own message table.
base::Error failure(DWORD code) {
  wchar_t* buf = nullptr;
  // Both winhttp.dll's table and the system table are searched for the code; the call allocates
  // the buffer, which is then freed with LocalFree.
  const DWORD len =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string reason = len ? win::narrow(std::wstring(buf, len)) : "";
  if (buf) LocalFree(buf);
  // Trailing whitespace, newlines and periods are dropped so the reason fits inside a larger
  // message.
  reason = base::trimSpace(reason);
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  if (code == ERROR_WINHTTP_TIMEOUT) reason = "operation timed out";
  if (reason.empty()) reason = "WinHTTP error " + std::to_string(code);
  return base::Error(reason);
}

bool isLoopback(const std::string& host) {
  // Only literal forms are recognised: "127." covers any dotted 127 address, but a name that
  // merely resolves to loopback is not matched.
  return host == "localhost" || host == "::1" || host == "[::1]" || base::hasPrefix(host, "127.");
}

// The proxy for this URL from the conventional variables (as curl reads them), or empty:
// loopback and hosts listed in NO_PROXY go direct.
std::string proxyFor(const std::string& scheme, const std::string& host) {
  if (isLoopback(host)) return "";
  std::string noProxy = getEnv("NO_PROXY");
  if (noProxy.empty()) noProxy = getEnv("no_proxy");
  for (std::string entry : base::split(noProxy, ",")) {
    entry = base::asciiLower(base::trimSpace(entry));
    if (entry == "*") return "";
    // Example: ".example.com" becomes "example.com", which matches "example.com" and
    // "api.example.com" but not "badexample.com".
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    const std::string h = base::asciiLower(host);
    if (!entry.empty() && (h == entry || base::hasSuffix(h, "." + entry))) return "";
  }
  // The order for https is https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY; for http only the
  // lowercase http_proxy is read, and the empty slot is skipped below.
  for (const char* name : {scheme == "https" ? "https_proxy" : "http_proxy", scheme == "https" ? "HTTPS_PROXY" : "",
                           "all_proxy", "ALL_PROXY"}) {
    if (*name == '\0') continue;
    const std::string v = getEnv(name);
    if (!v.empty()) return v;
  }
  return "";
}

// The time left for the next step: the stall limit, or less when a total time-out ends
// sooner. Zero when the total time is spent.
int stepMillis(const HttpRequest& req, Clock::time_point start, std::chrono::milliseconds limit) {
  // With no total time-out, the step gets the full limit.
  if (req.timeout.count() <= 0) return static_cast<int>(limit.count());
  const auto left = req.timeout - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // Example: a 30000 ms time-out with 29500 ms spent gives 500 ms against any larger limit; once
  // the time-out has passed, the negative remainder clamps to 0.
  return static_cast<int>(std::max<long long>(0, std::min(left, limit).count()));
}

bool setTimeouts(HINTERNET request, const HttpRequest& req, Clock::time_point start) {
  const int stall = stepMillis(req, start, kStallLimit);
  // Zero means no time is left, so the caller reports a time-out before starting another step.
  if (stall == 0) return false;
  // Name resolution and connecting get the connect limit; sending and receiving get the stall
  // limit.
  return WinHttpSetTimeouts(request, stepMillis(req, start, kConnectTimeout), stepMillis(req, start, kConnectTimeout),
                            stall, stall);
}

void readHeaders(HINTERNET request, HttpResponse& resp) {
  DWORD size = 0;
  // The sizing call fails but sets size to the number of bytes needed.
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return;
  }
  // size comes back in bytes, so dividing by sizeof(wchar_t) gives the character count without the
  // terminator.
  raw.resize(size / sizeof(wchar_t));
  bool statusLine = true;
  for (const std::string& line : base::split(win::narrow(raw), "\r\n")) {
    if (statusLine) {  // "HTTP/1.1 200 OK" of the final response
      statusLine = false;
      continue;
    }
    const size_t colon = line.find(':');
    // Lines with no colon, such as the blank end of the block, are skipped.
    if (colon != std::string::npos)
      resp.headers.emplace_back(line.substr(0, colon), base::trimSpace(line.substr(colon + 1)));
  }
}

}  // namespace

namespace {

struct Hop {
  std::string method, url, body;
  HttpHeaders headers;
};

// One request and its answer, redirects not followed.
base::Result<HttpResponse> exchangeOnce(const HttpRequest& req, const Hop& hop, Clock::time_point start) {
  const std::wstring wurl = win::widen(hop.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 make WinHttpCrackUrl point into wurl rather than copy, so the parts stay valid
  // only while wurl lives.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &parts)) return failure(GetLastError());
  const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  const std::string proxy = proxyFor(https ? "https" : "http", win::narrow(host));
  Handle session;
  // Without an environment proxy, loopback hosts go direct and other hosts use WinHTTP's default
  // proxy setting; a named proxy is bypassed for "<local>" names.
  session.h = proxy.empty() ? WinHttpOpen(L"dezoz-idava",
                                          isLoopback(win::narrow(host)) ? WINHTTP_ACCESS_TYPE_NO_PROXY
                                                                        : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
                            : WinHttpOpen(L"dezoz-idava", WINHTTP_ACCESS_TYPE_NAMED_PROXY, win::widen(proxy).c_str(),
                                          L"<local>", 0);
  if (!session.h) return failure(GetLastError());
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  // Asks WinHTTP to decompress compressed response bodies, so resp.body holds the decoded data.
  WinHttpSetOption(session.h, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);

  Handle connection;
  connection.h = WinHttpConnect(session.h, host.c_str(), parts.nPort, 0);
  if (!connection.h) return failure(GetLastError());
  Handle request;
  request.h =
      WinHttpOpenRequest(connection.h, win::widen(hop.method).c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_REFRESH | (https ? WINHTTP_FLAG_SECURE : 0));
  if (!request.h) return failure(GetLastError());
  // Redirects are followed by httpExchange, by the same rules as the POSIX client.
  DWORD off = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
  for (const auto& [k, v] : hop.headers) {
    const std::wstring line = win::widen(k + ": " + v);
    // Each header replaces any earlier value with the same name, or is added if none exists.
    WinHttpAddRequestHeaders(request.h, line.c_str(), static_cast<DWORD>(line.size()),
                             WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
  }

  // Time-outs are set before sending, so a hop begun after the total time is spent fails at once.
  if (!setTimeouts(request.h, req, start)) return failure(ERROR_WINHTTP_TIMEOUT);
  void* body = hop.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(hop.body.data());
  const auto bodySize = static_cast<DWORD>(hop.body.size());
  if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodySize, bodySize, 0) ||
      !WinHttpReceiveResponse(request.h, nullptr)) {
    return failure(GetLastError());
  }

  HttpResponse resp;
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  resp.status = static_cast<int>(status);
  readHeaders(request.h, resp);
  if (hop.method == "HEAD") return resp;

  char buf[65536];
  for (;;) {
    // Time-outs are reset before every read, so each read's stall limit shrinks as the total
    // time-out nears.
    if (!setTimeouts(request.h, req, start)) return failure(ERROR_WINHTTP_TIMEOUT);
    DWORD got = 0;
    if (!WinHttpReadData(request.h, buf, sizeof buf, &got)) return failure(GetLastError());
    if (got == 0) break;
    // Example: with maxBody 100000, 65536 bytes held and 65536 more read, only 34464 are appended
    // and the body is marked truncated.
    if (req.maxBody > 0 && resp.body.size() + got > req.maxBody) {
      resp.body.append(buf, req.maxBody - resp.body.size());
      resp.truncated = true;  // the caller asked for no more: the rest is not read
      break;
    }
    resp.body.append(buf, got);
  }
  return resp;
}

// "scheme://host[:port]" of an absolute URL.
std::string originOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "";
  const size_t path = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, path);
}

// The Location of a redirect made absolute against the URL it answered.
std::string resolveLocation(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  // A scheme-relative "//h/p" takes the base's scheme, since base.find("://") + 1 keeps "https:".
  if (base::hasPrefix(location, "//")) return base.substr(0, base.find("://") + 1) + location;
  if (base::hasPrefix(location, "/")) return originOf(base) + location;
  std::string dir = base.substr(0, base.find_first_of("?#", originOf(base).size()));
  dir = dir.substr(0, dir.rfind('/') + 1);
  if (dir.size() <= originOf(base).size()) dir = originOf(base) + "/";
  return dir + location;
}

// Scheme, host and port of a URL as WinHTTP reads it (the port filled in from the scheme).
std::optional<std::string> origin(const std::string& url) {
  const std::wstring wurl = win::widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &parts)) return std::nullopt;
  return base::asciiLower(win::narrow(std::wstring(parts.lpszScheme, parts.dwSchemeLength)) + "\n" +
                          win::narrow(std::wstring(parts.lpszHostName, parts.dwHostNameLength))) +
         "\n" + std::to_string(parts.nPort);
}

}  // namespace

base::Result<HttpResponse> httpExchange(const HttpRequest& req) {
  constexpr int kMaxRedirects = 10;
  const Clock::time_point start = Clock::now();
  Hop hop{req.method, req.url, req.body, req.headers};
  for (int redirects = 0;; ++redirects) {
    auto resp = exchangeOnce(req, hop, start);
    if (!resp) return resp;
    const int s = resp->status;
    const std::string location = resp->header("Location");
    // Only 301, 302, 303, 307 and 308 with a Location are followed; any other answer, and every
    // answer under kNever, is returned as it is.
    if (req.redirects == HttpRedirects::kNever || location.empty() ||
        !(s == 301 || s == 302 || s == 303 || s == 307 || s == 308)) {
      return resp;
    }
    const std::string next = resolveLocation(hop.url, location);
    const auto from = origin(hop.url);
    // A URL that WinHTTP cannot parse gives no origin, which counts as a different origin.
    const bool sameOrigin = from && origin(next) == from;
    // Credentials stay with the origin they were meant for: a redirect anywhere else, or one
    // too many, is the answer itself.
    if (req.redirects == HttpRedirects::kSameOrigin && (!sameOrigin || redirects == kMaxRedirects)) return resp;
    // Once ten redirects have been followed, an eleventh becomes an error under the other
    // policies.
    if (redirects == kMaxRedirects) return base::Error("Maximum (10) redirects followed");
    // An https exchange never continues over plain http, where a credential would travel
    // unencrypted.
    if (base::hasPrefix(base::asciiLower(hop.url), "https:") && !base::hasPrefix(base::asciiLower(next), "https:")) {
      return base::Error("redirect from https to " + next.substr(0, next.find(':')) + " refused");
    }
    // A POST answered with 301, 302 or 303 continues as a GET; 307 and 308 repeat it.
    if (s == 303 ? hop.method != "HEAD" : (s == 301 || s == 302) && hop.method == "POST") {
      hop.method = "GET";
      hop.body.clear();
    }
    // Followed elsewhere, the credentials of the request's headers stay behind.
    if (!sameOrigin) {
      // Header names are compared case-insensitively, so "Cookie" and "AUTHORIZATION" are both
      // removed.
      std::erase_if(hop.headers, [](const auto& h) {
        const std::string name = base::asciiLower(h.first);
        return name == "authorization" || name == "cookie";
      });
    }
    hop.url = next;
  }
}

}  // namespace platform
