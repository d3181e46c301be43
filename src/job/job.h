// One stamp job: a pdf on disk becomes three results side by side in one folder: a copy of
// the document, its certificate and its receipt record. The copy is written first and
// hashed; only the digest goes to the service. No result is ever overwritten except a path
// the user chose in a Save As dialog.
//
// What it promises, whatever happens: the service is asked once; a run that gets no receipt
// removes what it created (the user's document is never touched); the receipt record is the
// first result written once the receipt arrives, and when a result cannot be written the
// error carries the receipt (ReceiptInHand) so that `finish` can write the rest later
// without asking the service again. Two runs at once never share a result's name.
#pragma once

#include <functional>
#include <string>

#include "auth/channel.h"
#include "base/result.h"
#include "job/receipt_record.h"
#include "job/target.h"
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

struct Request {
  std::string source;        // the document
  std::string outDir;        // the output folder; empty for the default one
  std::string nameOverride;  // the document's name instead of the source's
  std::string outPath;       // a path chosen in a Save As dialog: replaced, never numbered
  int reservedNumber = 0;    // the numbered name an earlier attempt took, tried first (0: none)
  auth::Channel channel;     // given to a copy of the client
  const quiraapi::Client* client = nullptr;
  std::string blake3;  // the caller's BLAKE3 of the document, optional
  // The caller settled the output folder's leftovers of killed runs itself (a batch does so
  // once for all its documents, where each run's own look at the folder grew with it).
  bool folderSettled = false;
  HashProgress onHash;
  ReceiptSaved onReceiptSaved;
};

// The payload of a run's error when the service gave no receipt: the run removed what it had
// created; reservedNumber is the numbered name its copy had, for a later attempt.
struct NoReceipt {
  int reservedNumber = 0;
};

// The payload of a run's error when the service answered but a result could not be written
// (a full disk, say): everything `finish` needs to write the rest.
struct ReceiptInHand {
  ReceiptRecord record;
  std::string folder;      // the output folder
  std::string copyPath;    // the copy the receipt covers (may be gone)
  std::string recordPath;  // the record on disk; empty when it could not be written there
  std::string stem;        // the record's and the certificate's
};

// Stamps req.source. Service errors come back with their message unchanged (carrying
// NoReceipt), so callers can recognise a refused key.
base::Result<Result> run(const Request& req);

// Writes what a receipt in hand still lacks (the copy, from `document` when it is gone, whose
// digest must be the receipt's; the certificate; the record) without asking the service.
base::Result<Result> finish(const ReceiptInHand& kept, const std::string& document);
// finish for a caller that already holds the lock of the copy's marker (leftovers.h).
base::Result<Result> finishHoldingMarker(const ReceiptInHand& kept, const std::string& document);

}  // namespace job
