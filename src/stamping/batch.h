// Many documents stamped in one run: a few at a time, each through the caller's stamp of
// one document, so a batch writes exactly what single stamps write. A document whose copy
// already stands in the output folder with a receipt for the same SHA-256 is skipped
// unless the caller asks again, so a batch run again after an interruption finishes the
// rest without paying twice.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "job/job.h"

namespace stamping {

// A result of an earlier stamp in the output folder, as its receipt record says.
struct StampedCopy {
  std::string sha256;
  long long byteLength = 0;
  std::string copyPath;
  std::string receiptId;
};

enum class DocumentEnd { kStamped, kHeld, kFailed, kSkipped };

struct DocumentOutcome {
  std::string path;  // as given
  DocumentEnd end = DocumentEnd::kFailed;
  std::string text;  // for the user: the results, the hold, the reason or the earlier receipt
};

// The stamp of one document; it tells how far the digest got through onHash.
using StampDocument = std::function<DocumentOutcome(const std::string& path, const job::HashProgress& onHash)>;

struct BatchProgress {
  size_t done = 0;
  size_t total = 0;
  long long hashedBytes = 0;
  size_t waiting = 0;  // digest sent (fully read), answer not yet back
};

struct BatchCounts {
  size_t stamped = 0;
  size_t held = 0;
  size_t failed = 0;
  size_t skipped = 0;

  // 0 when nothing failed (held documents are stamped later), else 1.
  int exitCode() const { return failed == 0 ? 0 : 1; }
};

struct BatchOptions {
  unsigned workers = 4;  // documents in progress at once
  bool again = false;    // stamp documents that were stamped before, too
  std::vector<StampedCopy> stampedBefore;
};

// Stamps every document, at most options.workers at a time. onDone sees each outcome in
// the order of `documents`, on the calling thread; onProgress is called from any thread,
// one call at a time.
BatchCounts runBatch(const std::vector<std::string>& documents, const BatchOptions& options, const StampDocument& stamp,
                     const std::function<void(const DocumentOutcome&)>& onDone,
                     const std::function<void(const BatchProgress&)>& onProgress);

// The earlier result for a document, if any: a record of the same length and SHA-256 whose
// copy still exists. The document is hashed only when some record has its length.
const StampedCopy* findStampedBefore(const std::string& path, const std::vector<StampedCopy>& stampedBefore);

}  // namespace stamping
