// Child processes from an argument vector (never a shell command line): wait for them
// and collect what they print, or start them detached.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

struct ProcessSpec {
  // argv[0] without a separator is looked up with lookPath, never in the working folder.
  std::vector<std::string> argv;
  // Variables added to (or replacing those of) this process's environment.
  std::vector<std::pair<std::string, std::string>> extraEnv;
  // When set, the child gets exactly this environment ("NAME=value") plus extraEnv.
  std::optional<std::vector<std::string>> env;
  std::string dir;             // working folder; empty for this process's
  std::string stdinData;       // written to the child's standard input, which is then closed
  bool hidden = true;          // no console window (Windows)
  bool discardOutput = false;  // standard output goes to the null device, not collected
  // runProcess only: when not zero, the child and every process it started are ended once
  // it has run this long.
  std::chrono::milliseconds timeLimit{0};
};

struct ProcessResult {
  int exitCode = -1;      // -1 when the child was ended by a signal
  bool timedOut = false;  // ended because it ran past the time limit
  std::string out;
  std::string err;
};

// Starts the child, feeds standard input, collects standard output and error, waits.
// An error only when the child could not be started.
base::Result<ProcessResult> runProcess(const ProcessSpec& proc);

// Starts the child with no pipes and does not wait for it; its process id.
base::Result<long> startDetached(const ProcessSpec& proc);

// The outcome of a finished child as an error: none for exit status 0, else "exit status N"
// ("ended by a signal" when a signal ended it).
base::Error exitStatusError(int exitCode);

// The full path of an executable found in a folder of PATH, or an error. Only absolute
// entries count: an empty or relative one would mean the working folder, where any
// downloaded file could stand in for the program.
base::Result<std::string> lookPath(const std::string& name);

}  // namespace platform
