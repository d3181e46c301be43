// One stamp job: a pdf on disk becomes three results side by side in one folder:
// a copy of the document, its certificate and its receipt record. The copy is written
// first and hashed; only the digest goes to the service. No result is ever overwritten
// except a path the user chose in a Save As dialog.
#pragma once

#include <functional>
#include <string>

#include "auth/channel.h"
#include "base/result.h"
#include "quiraapi/client.h"

namespace job {

struct Result {
  std::string originalPdf;     // full path of the stored copy
  std::string certificatePdf;  // full path of the certificate
  std::string receiptJson;     // full path of the receipt record
  std::string receiptId;       // as the service returned it
  std::string sha256;          // of the stored copy
  std::string multihash;
  std::string blake3;  // the caller's, trimmed
  auth::Channel channel;
};

// Told how many of the stored copy's bytes have been digested, of how many.
using HashProgress = std::function<void(long long done, long long total)>;

// Stamps `source`. outDir, nameOverride, explicitOutPath and blake3 may be empty; the
// client (with its credential) is copied and given `channel`. Service errors come back
// unchanged, so callers can recognise a refused key.
base::Result<Result> run(const std::string& source, const std::string& outDir, const std::string& nameOverride,
                         const std::string& explicitOutPath, const auth::Channel& channel,
                         const quiraapi::Client* client, const std::string& blake3, const HashProgress& onHash = {});

}  // namespace job
