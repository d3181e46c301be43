/*
 * Handles jobs held after a key problem. `retryHeldJobs` walks every held job under `retryMu` and
 * each job's claim, and hands each one to `stampHeld`. That either writes results from a kept
 * receipt or stamps the job again. `handleAuthFailure` prompts for sign-in under the per-user
 * prompt lock and runs a pass after each saved key. `heldJobsOnStart` runs a start-up pass, then
 * polls the key's state for good. `markKeySeen` and `keyChangedSinceSeen` share `lastSeenState`
 * under `seenMu`, so a key already used for a pass does not start another.
 */
#include "helper/held_jobs.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "auth/credentials.h"
#include "base/paths.h"
#include "base/quote.h"
#include "folders/folders.h"
#include "hash/hash.h"
#include "held/claim.h"
#include "held/prompt_lock.h"
#include "held/store.h"
#include "held/views.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "quiraapi/client.h"
#include "stamping/open_on_complete.h"
#include "statustext/statustext.h"

namespace helper {

namespace {

// Bounds the loop in `handleAuthFailure`: after three refused keys it returns false and the jobs
// stay held.
constexpr int kMaxPrompts = 3;
// Reading a small file's status and text this often costs nothing and lets held jobs go
// within seconds of a key being saved.
constexpr auto kKeyWatchInterval = std::chrono::seconds(5);
// Twelve hex digits are the first six bytes of the SHA-256, and are enough to tell saved keys
// apart in `keyState`.
constexpr size_t kFingerprintHexDigits = 12;
constexpr const char* kStartReason = "Print jobs from an earlier session are waiting for a valid Quira signing key.";

// A second caller (a background thread from the processor, a prompt, the watch loop) waits for the
// running pass rather than skipping its own.
std::mutex retryMu;  // one retry pass at a time in this process
std::mutex seenMu;
// The `keyState` string last recorded; it is empty when no key was there.
std::string lastSeenState;

long long heldCount() { return static_cast<long long>(held::listHeld().size()); }

// The key's content and modification time: a key saved again counts as a change.
std::string keyState() {
  const std::string fingerprint = keyFingerprint();
  // No key gives an empty state, so `keyChangedSinceSeen` records a removal but reports false.
  if (fingerprint.empty()) return "";
  auto dir = folders::userDir();
  // Without the folder or the file's status the state is the fingerprint alone, so saving the same
  // content again is not seen as a change.
  if (!dir) return fingerprint;
  auto info = platform::fileStatus(base::joinPath({*dir, "rarezu-token"}));
  if (!info) return fingerprint;
  return fingerprint + "@" + std::to_string(info->modTime.time_since_epoch().count());
}

// One held job, under its claim: its results written from the receipt it keeps, else
// stamped. A stamp that got its receipt but could not write the results keeps the receipt
// with the job.
base::Result<job::Result> stampHeld(const held::HeldJob& m, const StampFn& stamp, const vlog::JobLog& job) {
  // A receipt kept from an earlier attempt is already paid for, so `job::finish` writes its
  // results without asking the service.
  if (auto kept = held::receiptInHand(m)) {
    job.info("pending: writing the results of receipt {} kept with held job {}", kept->record.receiptID, m.id);
    return job::finish(*kept, m.pdf());
  }
  const job::StampTarget target{m.title, m.outDir, m.outPath, m.reservedNumber};
  auto r = stamp(m.pdf(), target, job);
  if (!r) {
    // Only a `ReceiptInHand` error is written into the sidecar; other errors come back unchanged
    // so `retryHeldJobs` can tell a key problem apart.
    if (const auto* kept = base::as<job::ReceiptInHand>(r.error())) {
      held::HeldJob withReceipt = m;
      withReceipt.receipt = job::encodeReceipt(kept->record);
      withReceipt.resultsFolder = kept->folder;
      withReceipt.copyPath = kept->copyPath;
      withReceipt.recordPath = kept->recordPath;
      withReceipt.stem = kept->stem;
      // A failed rewrite is only logged, and the stamp's error is still returned.
      if (base::Error e = held::rewriteSidecar(withReceipt)) {
        job.error("pending: receipt {} of {} could not be kept with the job: {}", kept->record.receiptID, m.id, e);
      }
    }
  }
  return r;
}

}  // namespace

bool isAuthFailure(const base::Error& err) {
  return base::is(err, auth::kErrNoSigningKey) || quiraapi::isAuthError(err);
}

std::string authReason(const base::Error& err) {
  if (quiraapi::isAuthError(err)) {
    return "Quira did not accept your signing key (it may have expired or been revoked). Please sign in again.";
  }
  return "No Quira signing key is set up for this user yet. Please sign in or create an account.";
}

RetryOutcome retryHeldJobs(const StampFn& stamp, const Desktop& desktop) {
  std::lock_guard<std::mutex> pass(retryMu);
  RetryOutcome out;
  for (const held::HeldJob& m : held::listHeld()) {
    std::optional<held::Claim> claim = held::claim(m);
    if (!claim) continue;  // another process is sending it, or has finished it
    const vlog::JobLog job = vlog::newJobId("pending");
    job.info("pending: retrying held job {} title={} (held because: {})", m.id, base::quote(m.title), m.reason);
    auto r = stampHeld(m, stamp, job);
    // A key problem ends the whole pass: the jobs after this one are not tried, and `remaining` is
    // recounted from the store.
    if (!r && isAuthFailure(r.error())) {
      job.error("pending: {} still not authorised: {}", m.id, r.error());
      out.lastFailure = r.error().message();
      out.remaining = heldCount();
      out.stoppedOnAuth = true;
      return out;
    }
    // Any other failure leaves the job in the store for the next pass and moves on.
    if (!r) {
      job.error("pending: {} failed (kept for next retry): {}", m.id, r.error());
      out.lastFailure = r.error().message();
      continue;
    }
    // The job leaves the store before its claim is marked finished.
    held::removeHeld(m);
    claim->finished();
    job.info("pending: {} OK receipt={} cert={}", m.id, r->receiptId, base::quote(r->certificatePdf));
    desktop.notify(statustext::notifyTitle("final"), statustext::notifyBody("final", m.title, r->receiptId));
    stamping::openOnComplete(job, r->certificatePdf);
    ++out.stamped;
  }
  out.remaining = heldCount();
  return out;
}

bool handleAuthFailure(const std::string& reason, const StampFn& stamp, const Desktop& desktop) {
  const held::PromptLock lock = held::promptLock();  // released on every way out of the loop
  if (!lock.acquired) {
    vlog::info("pending: a Quira sign-in prompt is already open; job queued ({} pending)", heldCount());
    return false;
  }
  std::string current = reason;
  for (int prompt = 0; prompt < kMaxPrompts; ++prompt) {
    // Recounted on each prompt, because the previous pass may have stamped some jobs; with none
    // left the prompting succeeds at once.
    const long long held = heldCount();
    if (held == 0) return true;
    const std::string message = current + "\n\n" + std::to_string(held) +
                                " print job(s) are saved and will be timestamped as soon as you sign in.";
    vlog::info("pending: prompting for sign-in ({} job(s) held)", held);
    if (!desktop.signIn(message)) {
      vlog::info("pending: sign-in cancelled; {} job(s) kept in {}", held, held::heldJobsDir());
      const auto [title, body] = statustext::notifyHeldJobs(held);
      desktop.notify(title, held::notifyQueueHint(body));
      return false;
    }
    // Recording the new key before the pass stops the watch loop in `heldJobsOnStart` from
    // starting a second pass for the same key.
    markKeySeen();
    const RetryOutcome out = retryHeldJobs(stamp, desktop);
    vlog::info("pending: after sign-in: {} stamped, {} remaining", out.stamped, out.remaining);
    // Failures that are not key problems end the prompting; the result is true only when no job
    // remains.
    if (!out.stoppedOnAuth) return out.remaining == 0;
    current = "Quira did not accept the new key either.";
  }
  return false;
}

std::string keyFingerprint() {
  auto key = auth::loadRArezuToken();
  if (!key) return "";
  return hash::textSha256(*key).substr(0, kFingerprintHexDigits);
}

void markKeySeen() {
  std::string now = keyState();
  std::lock_guard<std::mutex> lock(seenMu);
  lastSeenState = std::move(now);
}

bool keyChangedSinceSeen() {
  // Example: the seen state is "" and a key is saved, giving "abc@42", which differs, is stored
  // and returns true. The next call matches and returns false. Removing the key stores "" and
  // returns false.
  std::string now = keyState();
  std::lock_guard<std::mutex> lock(seenMu);
  if (now == lastSeenState) return false;
  lastSeenState = std::move(now);
  return !lastSeenState.empty();
}

base::Result<held::HeldJob> holdWithReceipt(const std::string& pdfPath, const job::StampTarget& target, bool move,
                                            const std::string& source, const base::Error& err) {
  const auto* kept = base::as<job::ReceiptInHand>(err);
  // An error without a kept receipt is held the ordinary way.
  if (!kept) return held::holdJob(pdfPath, target, move, source, err);
  // The copy the receipt covers is the document from here on; the printed file goes only
  // once the held job has its own copy.
  const bool fromCopy = !kept->copyPath.empty() && platform::fileStatus(kept->copyPath).ok();
  // When the copy exists, the printed file is not moved. It is removed only after the held job
  // exists, so a failed hold still leaves it in place.
  auto m = held::holdReceipt(fromCopy ? kept->copyPath : pdfPath, target, move && !fromCopy, source, err, *kept);
  if (m && move && fromCopy) (void)platform::removePath(pdfPath);
  return m;
}

void heldJobsOnStart(const StampFn& stamp, const Desktop& desktop) {
  // Recording the key found at start keeps the poll loop from treating it as new.
  markKeySeen();
  if (const long long held = heldCount(); held > 0) {
    vlog::info("pending: {} held job(s) found at start in {}", held, held::heldJobsDir());
    // With no key at all, the pass is skipped and the user is prompted straight away.
    if (!auth::loadRArezuToken()) {
      handleAuthFailure(kStartReason, stamp, desktop);
    } else if (retryHeldJobs(stamp, desktop).stoppedOnAuth) {
      handleAuthFailure(kStartReason, stamp, desktop);
    }
  }
  for (;;) {
    std::this_thread::sleep_for(kKeyWatchInterval);
    // The key check comes first, so its state is updated even while nothing is held.
    if (keyChangedSinceSeen() && heldCount() > 0) {
      vlog::info("pending: a new key was saved; retrying held jobs");
      retryHeldJobs(stamp, desktop);
    }
  }
}

}  // namespace helper
