// Held jobs after a key problem: which stamp failures are key problems, the retry pass over
// every held job, the sign-in prompt (one per user at a time, at most three in a row) and
// the print helper's start-up pass with its watch for a key saved by another process.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "cmd/stampcore.h"

namespace cmd {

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
RetryOutcome retryHeldJobs(const StampFn& stamp);

// Shows the sign-in dialogs with this message; yes when a key was saved.
using SignInFn = std::function<bool(const std::string& message)>;

// Under the per-user prompt lock: prompts until the held jobs are stamped, the user gives
// up, or three keys were refused. Yes when no held job remains at the end.
bool handleAuthFailure(const std::string& reason, const StampFn& stamp);
bool handleAuthFailure(const std::string& reason, const StampFn& stamp, const SignInFn& signIn);

// The first six bytes of the saved key's SHA-256 as hex; empty without a key.
std::string keyFingerprint();
void markKeySeen();
// Yes once per newly saved key; a removed key is no change.
bool keyChangedSinceSeen();

// The print helper's held-jobs thread: a pass at start, then a check for a new key every
// interval (30 s in the helper). Never returns.
[[noreturn]] void heldJobsOnStart(const StampFn& stamp);

}  // namespace cmd
