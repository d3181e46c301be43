// Held jobs: a job that could not be stamped for want of a usable signing key waits in a
// per-user folder as a pair of files named after its hold id: the document (ID.pdf) and a
// JSON sidecar (ID.json). The folder is the store: no index, no state in memory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "job/target.h"

namespace pending {

struct pendingMeta {
  std::string ID;
  std::string Title;
  std::string Source;
  std::string OutDir;
  std::string OutPath;
  std::string Reason;
  std::string Created;

  std::string pdf() const;
  std::string meta() const;
};

// QUIRA_PENDING_DIR when set, else CONFIG/Quira/DodurOdodu/pending (TEMP when the
// configuration folder is unknown). Not created here.
std::string pendingDir();

// The sidecar text (keys in record order, two-blank indentation) and its reading.
std::string encodeMeta(const pendingMeta& m);
base::Result<pendingMeta> decodeMeta(const std::string& text);

// A new hold id: local YYYYMMDD-HHMMSS, "-", six hex digits from the cryptographic source.
base::Result<std::string> newHoldID();

// Puts the document into the folder (moved or copied), then writes its sidecar.
base::Result<pendingMeta> holdJob(const std::string& pdfPath, const job::stampTarget& target, bool move,
                                  const std::string& source, const base::Error& cause);

// Rename when moving and possible; otherwise an exclusive copy (the destination must not
// exist), deleting the source afterwards when moving.
base::Error moveOrCopy(const std::string& src, const std::string& dst, bool move);

// The held jobs, oldest first; damaged sidecars and sidecars without their document are
// skipped. Never fails.
std::vector<pendingMeta> listPending();

// Deletes both files; failures are ignored.
void removePending(const pendingMeta& m);

// The per-user sign-in prompt lock (.prompt.lock in the pending folder). A lock older than
// 20 minutes is stale and is broken.
struct PromptLock {
  std::function<void()> release;  // deletes the lock when acquired; does nothing otherwise
  bool acquired = false;
};
PromptLock promptLock();

}  // namespace pending
