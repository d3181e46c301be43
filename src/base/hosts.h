// Host names as HTTP headers and URLs carry them ("host", "host:port", "[v6]:port"), and
// what counts as this machine's loopback interface: the printer's Host check, the helper
// probe, notifications and the portal's plain-HTTP exception all ask isLoopbackHost.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

struct HostPort {
  std::string host;  // lower-cased, IPv6 without its brackets
  std::string port;  // digits, or empty when none was given
};

// Splits "host", "host:port", "[v6]" or "[v6]:port" (a bare IPv6 address has no port).
// Nothing for an empty host, a port that is not digits, or any character an address of
// this kind never holds: user info ("@"), a path ("/"), a query ("?"), a fragment ("#"),
// white space or control characters.
std::optional<HostPort> splitHostPort(std::string_view authority);

// 127.0.0.0/8 in dotted-decimal form, ::1, or localhost (any letter case).
bool isLoopbackHost(std::string_view host);

// An address "host[:port]" whose host is loopback; false for anything splitHostPort refuses.
bool isLoopbackAuthority(std::string_view authority);

// The authority "[user@]host[:port]" of a URL: what follows "://" (the whole text when
// there is none) up to "/", "?" or "#".
std::string urlAuthority(std::string_view url);
// The host alone of a URL's authority: no user info, port or IPv6 brackets; its letter
// case kept.
std::string urlHost(std::string_view url);

// The scheme (lower-cased) and the authority of an absolute URL "scheme://authority/...";
// nothing when the URL has no "://".
struct URLParts {
  std::string scheme;
  std::string authority;
};
std::optional<URLParts> splitURL(std::string_view url);

}  // namespace base
