// Held jobs: a job that could not be stamped for want of a usable signing key waits in a
// per-user folder as a pair of files named after its hold id: the document (id.pdf) and a
// JSON sidecar (id.json). The folder is the store: no index, no state in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "job/job.h"
#include "job/target.h"

namespace held {

struct HeldJob {
  std::string id;
  std::string title;
  std::string source;
  std::string outDir;
  std::string outPath;
  std::string reason;
  std::string created;
  int reservedNumber = 0;  // the numbered result name the first attempt took (0: none)
  // A job whose receipt came but whose results could not all be written: the receipt record
  // (its JSON text) and where the results go. Empty for a job the service has not stamped.
  std::string receipt;
  std::string resultsFolder, copyPath, recordPath, stem;

  std::string pdf() const;
  std::string meta() const;
  // The claim file another process takes while it stamps the job (held/claim.h).
  std::string claimFile() const;
};

// The store's folder, folders::heldJobsDir(). Not created here.
std::string heldJobsDir();

// The sidecar text (keys in record order, two-blank indentation) and its reading.
std::string encodeMeta(const HeldJob& m);
base::Result<HeldJob> decodeMeta(const std::string& text);

// A new hold id: local YYYYMMDD-HHMMSS, "-", six hex digits from the cryptographic source.
base::Result<std::string> newHoldID();
// Whether a text has the hold id's form (eight digits, "-", six digits, "-", six lower-case
// hexadecimal digits), and so is safe to name files with.
bool isHoldID(std::string_view id);

// Puts the document into the folder (moved or copied), then writes its sidecar whole
// (through a temporary file). When the sidecar cannot be written, the document goes back
// to pdfPath (moved) or its copy is removed, so on any error the caller still owns it.
base::Result<HeldJob> holdJob(const std::string& pdfPath, const job::StampTarget& target, bool move,
                              const std::string& source, const base::Error& cause);
// holdJob for a job whose receipt is in hand: the sidecar keeps the receipt, so the results
// are written later from it (job::finish) and the service is never asked again.
base::Result<HeldJob> holdReceipt(const std::string& pdfPath, const job::StampTarget& target, bool move,
                                  const std::string& source, const base::Error& cause, const job::ReceiptInHand& kept);
// The receipt a held job keeps, when it keeps one.
std::optional<job::ReceiptInHand> receiptInHand(const HeldJob& m);

// Rename when moving and possible; otherwise an exclusive copy (the destination must not
// exist), deleting the source afterwards when moving.
base::Error moveOrCopy(const std::string& src, const std::string& dst, bool move);

// The held jobs, oldest first; damaged sidecars, sidecars whose id is not a hold id and
// sidecars without their document are skipped. Never fails.
std::vector<HeldJob> listHeld();

// Writes a listed job's sidecar again (whole, through a temporary file), with what changed.
base::Error rewriteSidecar(const HeldJob& m);

// Deletes both files; failures are ignored.
void removeHeld(const HeldJob& m);

}  // namespace held
