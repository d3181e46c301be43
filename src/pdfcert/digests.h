// Self-describing digest texts (multibase base16 multihashes) and the public lookup URL.
#pragma once

#include <string>

#include "pdfcert/certificate_input.h"

namespace pdfcert {

// "f" + header + 64 hex digits, or the empty text when the digest is not 64 hex digits
// (after trimming, lower-casing and dropping a leading "0x").
std::string contentMultihashPrefixed(const std::string& header, const std::string& hexDigest);
std::string contentMultihash(const std::string& sha256Hex);        // header "1220"
std::string contentBlake3Multihash(const std::string& blake3Hex);  // header "1e20"

struct ResolvedDigests {
  std::string contentMultihash;
  std::string blake3Hex;
  std::string blake3Multihash;
};

// Supplied values are used as given (trimmed); missing ones are derived and normalised.
ResolvedDigests resolveDigests(const CertificateInput& in);

// EXPLORER/time, with ?receipt=id and/or sha256=HEX; neither is percent-encoded.
std::string lookupUrl(const std::string& sha256Hex, const std::string& receiptID);

}  // namespace pdfcert
