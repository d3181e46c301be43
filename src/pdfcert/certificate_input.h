// The facts of one finished stamp from which its certificate is made.
#pragma once

#include <cstdint>
#include <string>

#include "auth/channel.h"

namespace pdfcert {

struct CertificateInput {
  std::string DocumentName;     // base name of the stored copy
  std::string SHA256;           // lower-case hex
  std::string Multihash;        // content multihash; may be empty
  std::string Blake3;           // BLAKE3 hex when the caller supplied one
  std::string Blake3Multihash;  // derived from Blake3
  std::string ReceiptID;
  std::string CreatedAt;
  std::string Merkle;
  std::string Scope;              // "global" for stamp jobs
  std::string ExplicitLookupURL;  // a caller's own lookup URL; empty for stamp jobs
  auth::Channel Channel;          // carried, not shown
  std::int64_t SizeBytes = 0;
  bool EmbedBrandFonts = false;
};

}  // namespace pdfcert
