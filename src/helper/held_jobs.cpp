#include "helper/held_jobs.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "auth/credentials.h"
#include "base/quote.h"
#include "hash/hash.h"
#include "held/prompt_lock.h"
#include "held/store.h"
#include "held/views.h"
#include "quiraapi/client.h"
#include "stamping/open_on_complete.h"
#include "statustext/statustext.h"

namespace helper {

namespace {

constexpr int kMaxPrompts = 3;
constexpr auto kKeyWatchInterval = std::chrono::seconds(30);
constexpr size_t kFingerprintHexDigits = 12;
constexpr const char* kStartReason = "Print jobs from an earlier session are waiting for a valid Quira signing key.";

std::mutex retryMu;  // one retry pass at a time in this process
std::mutex seenMu;
std::string lastSeenFingerprint;

long long heldCount() { return static_cast<long long>(held::listHeld().size()); }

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
    const vlog::JobLog job = vlog::newJobId("pending");
    job.info("pending: retrying held job {} title={} (held because: {})", m.id, base::quote(m.title), m.reason);
    auto r = stamp(m.pdf(), job::StampTarget{m.title, m.outDir, m.outPath}, job);
    if (!r && isAuthFailure(r.error())) {
      job.error("pending: {} still not authorised: {}", m.id, r.error());
      out.remaining = heldCount();
      out.stoppedOnAuth = true;
      return out;
    }
    if (!r) {
      job.error("pending: {} failed (kept for next retry): {}", m.id, r.error());
      continue;
    }
    held::removeHeld(m);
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
    markKeySeen();
    const RetryOutcome out = retryHeldJobs(stamp, desktop);
    vlog::info("pending: after sign-in: {} stamped, {} remaining", out.stamped, out.remaining);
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
  std::string now = keyFingerprint();
  std::lock_guard<std::mutex> lock(seenMu);
  lastSeenFingerprint = std::move(now);
}

bool keyChangedSinceSeen() {
  std::string now = keyFingerprint();
  std::lock_guard<std::mutex> lock(seenMu);
  if (now.empty() || now == lastSeenFingerprint) return false;
  lastSeenFingerprint = std::move(now);
  return true;
}

void heldJobsOnStart(const StampFn& stamp, const Desktop& desktop) {
  markKeySeen();
  if (const long long held = heldCount(); held > 0) {
    vlog::info("pending: {} held job(s) found at start in {}", held, held::heldJobsDir());
    if (!auth::loadRArezuToken()) {
      handleAuthFailure(kStartReason, stamp, desktop);
    } else if (retryHeldJobs(stamp, desktop).stoppedOnAuth) {
      handleAuthFailure(kStartReason, stamp, desktop);
    }
  }
  for (;;) {
    std::this_thread::sleep_for(kKeyWatchInterval);
    if (keyChangedSinceSeen() && heldCount() > 0) {
      vlog::info("pending: a new key was saved; retrying held jobs");
      retryHeldJobs(stamp, desktop);
    }
  }
}

}  // namespace helper
