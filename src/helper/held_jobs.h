// Held jobs after a key problem: which stamp failures are key problems, the retry pass over
// every held job, the sign-in prompt (one per user at a time, at most three in a row) and
// the print helper's start-up pass with its watch for a key saved by another process.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "held/store.h"
#include "stamping/stamp_file.h"
#include "vlog/vlog.h"

namespace helper {

using stamping::StampFn;

// What the user sees of the helper's rules, passed in by the command layer (the desktop's
// notifications and dialogs) so that tests drive the rules without dialogs.
using NotifyFn = std::function<void(const std::string& title, const std::string& body)>;
// Shows the sign-in dialogs with this message; yes when a key was saved.
using SignInFn = std::function<bool(const std::string& message)>;

struct Desktop {
  NotifyFn notify;
  SignInFn signIn;
  // The Save As prompt for a job title: the chosen path, "" for the default place (no
  // dialog could be shown), or nothing when the user cancelled.
  std::function<std::optional<std::string>(const vlog::JobLog& job, const std::string& title,
                                           const std::string& outDir)>
      askSaveTarget;
};

// Yes for the no-signing-key error and for a service refusal with status 401 or 403.
bool isAuthFailure(const base::Error& err);
// The sentence that opens the sign-in prompt for this failure.
std::string authReason(const base::Error& err);

struct RetryOutcome {
  long long stamped = 0;
  long long remaining = 0;
  bool stoppedOnAuth = false;
  std::string lastFailure;  // why the last job that was not stamped failed
};

// Stamps every held job, oldest first, under one process-wide lock, each under its claim
// (held/claim.h) so that no other process sends it at the same time; a job that keeps a
// receipt gets its results written from it without asking the service. Stops at the first
// key problem, keeps jobs that fail otherwise.
RetryOutcome retryHeldJobs(const StampFn& stamp, const Desktop& desktop);

// Holds a job whose stamp failed after the receipt came (`err` carries job::ReceiptInHand),
// keeping the receipt with it, from the copy the receipt covers when it is still there
// (else from pdfPath). Moves pdfPath when `move`.
base::Result<held::HeldJob> holdWithReceipt(const std::string& pdfPath, const job::StampTarget& target, bool move,
                                            const std::string& source, const base::Error& err);

// Under the per-user prompt lock: prompts until the held jobs are stamped, the user gives
// up, or three keys were refused. Yes when no held job remains at the end.
bool handleAuthFailure(const std::string& reason, const StampFn& stamp, const Desktop& desktop);

// The first six bytes of the saved key's SHA-256 as hex; empty without a key.
std::string keyFingerprint();
void markKeySeen();
// Yes once after each change of the saved key's state (saved where there was none, other
// content, saved again) while a key is there; a removal is remembered, not reported.
bool keyChangedSinceSeen();

// The print helper's held-jobs thread: a pass at start, then a check of the key's state
// every few seconds. Never returns.
[[noreturn]] void heldJobsOnStart(const StampFn& stamp, const Desktop& desktop);

}  // namespace helper
