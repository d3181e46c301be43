/*
 * Parses the host part of HTTP authorities and URLs and decides whether a host names the loopback
 * interface. splitHostPort refuses characters that would put user info, a path or white space into
 * an address, splits off the port and lower-cases the host. isLoopbackAuthority chains
 * splitHostPort into isLoopbackHost, which accepts a few literal spellings and dotted-decimal
 * 127.x.x.x checked by ipv4FirstOctet. The URL helpers only cut text without validating it;
 * urlHost and splitURL both start from urlAuthority.
 */
#include "base/hosts.h"

#include "base/text.h"

namespace base {

namespace {

bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Dotted decimal, four parts of 0 to 255 without signs or extra characters.
bool ipv4FirstOctet(std::string_view s, int& first) {
  int parts = 0;
  size_t start = 0;
  for (;;) {
    const size_t dot = s.find('.', start);
    const std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Each part must be one to three ASCII digits, so std::stoi never sees a sign or a value that
    // overflows; "127.1" and "1.2.3.4.5" fail on the part count at the end.
    if (part.empty() || part.size() > 3 || !allDigits(part)) return false;
    const int v = std::stoi(std::string(part));
    if (v > 255) return false;
    if (parts == 0) first = v;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

}  // namespace

std::optional<HostPort> splitHostPort(std::string_view a) {
  for (char c : a) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '@' || c == '/' || c == '?' || c == '#' || c == '\\') return std::nullopt;
  }
  HostPort hp;
  // Inside brackets the colons belong to the address, so "[::1]:8080" gives host "::1" and port
  // "8080"; anything after "]" other than a colon and port is refused.
  if (!a.empty() && a.front() == '[') {
    const size_t close = a.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    hp.host = a.substr(1, close - 1);
    const std::string_view rest = a.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      hp.port = rest.substr(1);
    }
  } else if (const size_t colon = a.find(':');
             colon != std::string_view::npos && a.find(':', colon + 1) == std::string_view::npos) {
    // Exactly one colon means host:port; two or more fall to the bare case, so "::1" stays whole
    // with no port.
    hp.host = a.substr(0, colon);
    hp.port = a.substr(colon + 1);
  } else {
    hp.host = a;  // a name, an IPv4 address, or a bare IPv6 address
  }
  // allDigits accepts the empty text, so "host:" passes with an empty port, as does a host with
  // none.
  if (hp.host.empty() || !allDigits(hp.port)) return std::nullopt;
  hp.host = asciiLower(hp.host);
  return hp;
}

bool isLoopbackHost(std::string_view host) {
  std::string h = asciiLower(host);
  // Brackets are stripped so "[::1]" compares equal to "::1".
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h == "localhost" || h == "::1" || h == "0:0:0:0:0:0:0:1") return true;
  int first = 0;
  return ipv4FirstOctet(h, first) && first == 127;
}

bool isLoopbackAuthority(std::string_view authority) {
  const auto hp = splitHostPort(authority);
  return hp && isLoopbackHost(hp->host);
}

std::string urlAuthority(std::string_view url) {
  if (const size_t sep = url.find("://"); sep != std::string_view::npos) url = url.substr(sep + 3);
  return std::string(url.substr(0, url.find_first_of("/?#")));
}

std::string urlHost(std::string_view url) {
  const std::string authority = urlAuthority(url);
  std::string_view rest = authority;
  // rfind takes the last "@", so an "@" inside the user info does not leak into the host.
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    // An unclosed bracket yields everything after "[".
    return std::string(close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

std::optional<URLParts> splitURL(std::string_view url) {
  const size_t sep = url.find("://");
  // sep == 0 refuses "://x", which has no scheme.
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  return URLParts{asciiLower(url.substr(0, sep)), urlAuthority(url)};
}

}  // namespace base
