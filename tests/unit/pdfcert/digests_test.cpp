/*
 * Tests the digest helpers: multihash strings built from hex digests, the digests resolved from a
 * certificate input, and the explorer lookup URL built from a digest and a receipt.
 */
#include "pdfcert/digests.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace {

// A 64-digit lowercase hex SHA-256 digest, used as the normalised form every case should produce.
const std::string kHex = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(Multihash, NormalisesOrRejects) {
  // The input is trimmed, a 0x or 0X prefix is dropped and the hex is lowered. f1220 is base16 f,
  // SHA-256 code 12 and length 20 (32 bytes). f1e20 uses the BLAKE3 code 1e.
  EXPECT_EQ(pdfcert::contentMultihash("  0X" + upper(kHex) + " "), "f1220" + kHex);
  EXPECT_EQ(pdfcert::contentBlake3Multihash(kHex), "f1e20" + kHex);
  // 69 is 5 prefix characters plus 64 hex digits.
  EXPECT_EQ(pdfcert::contentMultihash(kHex).size(), 69u);
  // A length off by one either way, a non-hex digit and the empty string all give an empty string.
  for (const std::string& bad : {kHex.substr(1), kHex + "0", "g" + kHex.substr(1), std::string()}) {
    EXPECT_EQ(pdfcert::contentMultihash(bad), "") << bad;
  }
}

// Only sha256 is set at first, so both BLAKE3 fields stay empty.
TEST(ResolveDigests, SuppliedValuesWinDerivedOnesAreNormalised) {
  pdfcert::CertificateInput in;
  in.sha256 = upper(kHex);
  auto r = pdfcert::resolveDigests(in);
  EXPECT_EQ(r.contentMultihash, "f1220" + kHex);
  EXPECT_EQ(r.blake3Hex, "");
  EXPECT_EQ(r.blake3Multihash, "");

  // A supplied multihash is trimmed but never validated. The supplied blake3 hex keeps its case,
  // while its derived multihash is lowered.
  in.multihash = "  not-validated ";
  in.blake3 = " " + upper(kHex) + " ";
  r = pdfcert::resolveDigests(in);
  EXPECT_EQ(r.contentMultihash, "not-validated");
  EXPECT_EQ(r.blake3Hex, upper(kHex));
  EXPECT_EQ(r.blake3Multihash, "f1e20" + kHex);
}

TEST(LookupURL, FourShapesNothingEscaped) {
  testsupport::ScopedEnv env;
  // Trailing slashes on the base are dropped before /time. The receipt is trimmed but not escaped,
  // the hex is normalised as for the multihash, and receipt comes before sha256 when both are
  // given.
  env.set("QUIRA_EXPLORER_BASE", "https://explorer.test//");
  EXPECT_EQ(pdfcert::lookupUrl("", ""), "https://explorer.test/time");
  EXPECT_EQ(pdfcert::lookupUrl(" ", " Rcpt&X=1 "), "https://explorer.test/time?receipt=Rcpt&X=1");
  EXPECT_EQ(pdfcert::lookupUrl("0x" + upper(kHex), ""), "https://explorer.test/time?sha256=" + kHex);
  EXPECT_EQ(pdfcert::lookupUrl(kHex, "bafyABC"), "https://explorer.test/time?receipt=bafyABC&sha256=" + kHex);
}

TEST(LookupURL, BuiltInExplorerWhenTheVariableIsEmpty) {
  testsupport::ScopedEnv env;
  // An empty variable counts as unset, so the built-in https explorer is used.
  env.set("QUIRA_EXPLORER_BASE", "");
  const std::string url = pdfcert::lookupUrl("", "");
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  EXPECT_EQ(url.substr(url.size() - 5), "/time");
}

}  // namespace
