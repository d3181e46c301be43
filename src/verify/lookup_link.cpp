/*
 * Picks the receipt id and digest out of a certificate's lookup link by plain text search after
 * the first "/time?", with no percent-decoding; a link of any other shape gives nothing.
 */
#include "verify/lookup_link.h"

#include <string_view>

namespace verify {

std::optional<LookupLink> parseLookupLink(const std::string& uri) {
  constexpr std::string_view kPath = "/time?";
  const size_t at = uri.find(kPath);
  if (at == std::string::npos) return std::nullopt;
  const std::string_view query = std::string_view(uri).substr(at + kPath.size());
  constexpr std::string_view kReceipt = "receipt=", kDigestAfter = "&sha256=", kDigestOnly = "sha256=";
  LookupLink link;
  if (query.starts_with(kReceipt)) {
    const std::string_view rest = query.substr(kReceipt.size());
    // Without "&sha256=" the digest position is npos, so the id keeps all the rest and sha256
    // stays empty; "receipt=a&b&sha256=ff" gives id "a&b" and digest "ff".
    const size_t digest = rest.rfind(kDigestAfter);
    link.receiptID = std::string(rest.substr(0, digest));
    if (digest != std::string_view::npos) link.sha256 = std::string(rest.substr(digest + kDigestAfter.size()));
    return link;
  }
  if (query.starts_with(kDigestOnly)) {
    link.sha256 = std::string(query.substr(kDigestOnly.size()));
    return link;
  }
  return std::nullopt;
}

}  // namespace verify
