// The facts of one finished stamp from which its certificate is made.
#pragma once

#include <cstdint>
#include <string>

namespace pdfcert {

struct CertificateInput {
  std::string documentName;     // base name of the stored copy
  std::string sha256;           // lower-case hex
  std::string multihash;        // content multihash; may be empty
  std::string blake3;           // BLAKE3 hex when the caller supplied one
  std::string blake3Multihash;  // derived from Blake3
  std::string receiptId;
  std::string createdAt;
  std::string merkle;
  std::string scope;              // "global" for stamp jobs
  std::string explicitLookupUrl;  // a caller's own lookup URL; empty for stamp jobs
  std::int64_t sizeBytes = 0;
  bool embedBrandFonts = false;
};

}  // namespace pdfcert
