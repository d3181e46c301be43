/*
 * Turns hex digests into multibase base16 multihash texts ("f", then the header, then 64 hex
 * digits) and builds the public lookup URL. resolveDigests prefers supplied values and derives
 * missing multihashes from the hex digests, so a missing or malformed digest gives an empty text
 * instead of an error.
 */
#include "pdfcert/digests.h"

#include "base/text.h"
#include "origins/origins.h"

namespace pdfcert {

namespace {

// Lower-casing comes before the prefix test, so "0X" is dropped too: "  0XABcd " becomes "abcd".
// Only one leading prefix is removed.
std::string normaliseHex(const std::string& s) {
  std::string h = base::toLower(base::trimSpace(s));
  if (base::hasPrefix(h, "0x")) h.erase(0, 2);
  return h;
}

}  // namespace

std::string contentMultihashPrefixed(const std::string& header, const std::string& hexDigest) {
  const std::string h = normaliseHex(hexDigest);
  // 64 hex digits are 32 bytes, the length both headers end with (0x20); any other length gives
  // the empty text, which callers treat as absent.
  if (h.size() != 64) return "";
  for (char c : h) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
  }
  return "f" + header + h;
}

std::string contentMultihash(const std::string& sha256Hex) { return contentMultihashPrefixed("1220", sha256Hex); }

std::string contentBlake3Multihash(const std::string& blake3Hex) { return contentMultihashPrefixed("1e20", blake3Hex); }

ResolvedDigests resolveDigests(const CertificateInput& in) {
  ResolvedDigests out;
  out.contentMultihash = base::trimSpace(in.multihash);
  // A supplied multihash is kept as given, without the length or hex check; derivation runs only
  // when it is empty.
  if (out.contentMultihash.empty()) out.contentMultihash = contentMultihash(in.sha256);
  out.blake3Hex = base::trimSpace(in.blake3);
  out.blake3Multihash = base::trimSpace(in.blake3Multihash);
  if (out.blake3Multihash.empty()) out.blake3Multihash = contentBlake3Multihash(in.blake3);
  return out;
}

std::string lookupUrl(const std::string& sha256Hex, const std::string& receiptID) {
  const std::string sha = normaliseHex(sha256Hex);
  const std::string receipt = base::trimSpace(receiptID);
  std::string url = origins::explorerBase() + "/time";
  if (!receipt.empty()) url += "?receipt=" + receipt;
  // The digest follows with "&" after a receipt and with "?" when there is none.
  if (!sha.empty()) url += (receipt.empty() ? "?sha256=" : "&sha256=") + sha;
  return url;
}

}  // namespace pdfcert
