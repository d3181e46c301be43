// Held jobs after a key problem: which stamp failures are key problems, the retry pass over
// every held job, the sign-in prompt (one per user at a time, at most three in a row) and
// the print helper's start-up pass with its watch for a key saved by another process.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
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
};

// Stamps every held job, oldest first, under one process-wide lock; stops at the first key
// problem, keeps jobs that fail otherwise.
RetryOutcome retryHeldJobs(const StampFn& stamp, const Desktop& desktop);

// Under the per-user prompt lock: prompts until the held jobs are stamped, the user gives
// up, or three keys were refused. Yes when no held job remains at the end.
bool handleAuthFailure(const std::string& reason, const StampFn& stamp, const Desktop& desktop);

// The first six bytes of the saved key's SHA-256 as hex; empty without a key.
std::string keyFingerprint();
void markKeySeen();
// Yes once per newly saved key; a removed key is no change.
bool keyChangedSinceSeen();

// The print helper's held-jobs thread: a pass at start, then a check for a new key every
// interval (30 s in the helper). Never returns.
[[noreturn]] void heldJobsOnStart(const StampFn& stamp, const Desktop& desktop);

}  // namespace helper
