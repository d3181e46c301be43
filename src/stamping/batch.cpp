/*
 * Runs a list of documents through a caller-supplied stamp function on a pool of worker threads.
 * Each task first looks for an earlier stamp of the same bytes and, unless the options ask to
 * stamp again, reports a skip without calling the stamp. A Tally shared by all tasks keeps the
 * running progress counts behind one mutex and reports each change to the progress callback.
 * Finished outcomes go to the pool's callback, which adds them to the batch counts and forwards
 * each to onDone. runBatch waits for the pool to drain before it returns those counts.
 */
#include "stamping/batch.h"

#include <mutex>

#include "base/ordered_pool.h"
#include "hash/hash.h"
#include "platform/fs.h"

namespace stamping {

namespace {

// Outcomes finished ahead of the oldest unreported one; bounds memory on any batch size.
constexpr size_t kWindowPerWorker = 16;

// The batch's counters, shared by the workers.
class Tally {
 public:
  // total is fixed here; done, hashedBytes and waiting only change through hashed() and
  // finished(). An empty onProgress just disables reporting.
  Tally(size_t total, std::function<void(const BatchProgress&)> onProgress) : onProgress_(std::move(onProgress)) {
    progress_.total = total;
  }

  // A document's digest has reached `done` of `total` bytes, from `before`.
  void hashed(long long before, long long done, long long total) {
    // The callback runs inside the lock, so progress reports never overlap, and each one sees a
    // consistent set of counters.
    std::lock_guard<std::mutex> lock(mu_);
    // The caller passes the previous position, so only the newly read bytes are added. Example:
    // with total 10000, a call with before 0 and done 4096 adds 4096, and a later call with before
    // 8192 and done 10000 adds 1808.
    progress_.hashedBytes += done - before;
    // A document counts as waiting once, on the call whose position crosses the total; later calls
    // at or past the total leave the count alone.
    if (done >= total && before < total) ++progress_.waiting;
    report();
  }

  void finished(bool wasWaiting) {
    std::lock_guard<std::mutex> lock(mu_);
    ++progress_.done;
    if (wasWaiting) --progress_.waiting;
    report();
  }

 private:
  void report() {
    if (onProgress_) onProgress_(progress_);
  }

  std::mutex mu_;
  BatchProgress progress_;
  std::function<void(const BatchProgress&)> onProgress_;
};

// Returns a skip outcome, with the earlier copy and receipt in its text, when a matching earlier
// stamp is found and options.again is off. Otherwise it calls stamp and tells the tally whether
// the document reached the waiting state, so the tally can take it back out of that count.
DocumentOutcome stampOrSkip(const std::string& path, const BatchOptions& options, const StampDocument& stamp,
                            Tally& tally) {
  if (!options.again) {
    if (const StampedCopy* before = findStampedBefore(path, options.stampedBefore)) {
      tally.finished(false);
      return {path, DocumentEnd::kSkipped,
              "already stamped: " + before->copyPath + " (receipt " + before->receiptId + ")"};
    }
  }
  long long read = 0;
  bool waiting = false;
  // read holds the last position reported, so each hashed() call gets the right starting point.
  // The lambda holds references to these locals, so it must not be kept past the stamp call.
  DocumentOutcome out = stamp(path, [&](long long done, long long total) {
    tally.hashed(read, done, total);
    waiting = waiting || done >= total;
    read = done;
  });
  // The outcome carries the path exactly as it was given, whatever the stamp function put there.
  out.path = path;
  tally.finished(waiting);
  return out;
}

}  // namespace

// The returned pointer points into stampedBefore and is valid only while that vector is unchanged.
// A missing path, or one that is not a regular file, gives nullptr.
const StampedCopy* findStampedBefore(const std::string& path, const std::vector<StampedCopy>& stampedBefore) {
  auto info = platform::fileStatus(path);
  if (!info || !info->isRegular) return nullptr;
  std::string sha256;
  for (const StampedCopy& copy : stampedBefore) {
    // Comparing lengths is cheap, so records of another length are skipped before any hashing.
    if (copy.byteLength != info->size) continue;
    // The document is hashed at most once, and only after the first record of matching length. If
    // hashing fails the result is nullptr, even when other records remain.
    if (sha256.empty()) {
      auto digest = hash::fileSha256(path);
      if (!digest) return nullptr;
      sha256 = *digest;
    }
    auto copyInfo = platform::fileStatus(copy.copyPath);
    // A record whose copy was deleted, or is not a regular file, does not count, so the document
    // will be stamped again.
    if (copy.sha256 == sha256 && copyInfo && copyInfo->isRegular) return &copy;
  }
  return nullptr;
}

BatchCounts runBatch(const std::vector<std::string>& documents, const BatchOptions& options, const StampDocument& stamp,
                     const std::function<void(const DocumentOutcome&)>& onDone,
                     const std::function<void(const BatchProgress&)>& onProgress) {
  Tally tally(documents.size(), onProgress);
  BatchCounts counts;
  // A worker count of 0 becomes 1. Each worker adds 16 to the window of outcomes the pool may
  // hold, so 4 workers give a window of 64.
  const unsigned workers = options.workers < 1 ? 1 : options.workers;
  base::OrderedPool<DocumentOutcome> pool(workers, workers * kWindowPerWorker, [&](DocumentOutcome out) {
    switch (out.end) {
      case DocumentEnd::kStamped: ++counts.stamped; break;
      case DocumentEnd::kHeld: ++counts.held; break;
      case DocumentEnd::kFailed: ++counts.failed; break;
      case DocumentEnd::kSkipped: ++counts.skipped; break;
    }
    if (onDone) onDone(out);
  });
  for (const std::string& path : documents) {
    // Only path is captured by value. tally, options, stamp and counts are captured by reference,
    // so they must outlive every task; the drain below ensures this.
    pool.submit([&, path] { return stampOrSkip(path, options, stamp, tally); });
  }
  // The drain has to finish before counts is read and before the locals the tasks reference go out
  // of scope.
  pool.drain();
  return counts;
}

}  // namespace stamping
