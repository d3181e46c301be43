// The facts a certificate's lookup link carries: EXPLORER/time?receipt=id&sha256=HEX, with
// either part possibly absent and neither percent-encoded (as the stamp job writes it).
#pragma once

#include <optional>
#include <string>

namespace verify {

struct LookupLink {
  std::string receiptID;
  std::string sha256;
};

// The receipt id and digest of a lookup link, or nothing for any other link (the bare
// explorer address, the issuer's home page). The digest is the text after the last
// "&sha256=", so a receipt id that holds "&" still comes back whole.
std::optional<LookupLink> parseLookupLink(const std::string& uri);

}  // namespace verify
