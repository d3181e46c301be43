// Work on untrusted input that must not take the program down with it: a file crafted to
// make a library allocate without end or loop for minutes is cut off by the system.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/result.h"

namespace platform {

struct WorkBounds {
  long long memoryBytes = 0;          // on top of what this process has mapped when the copy starts
  std::chrono::milliseconds time{0};  // processor time for each request, in whole seconds
};

// A copy of this process (no new program is started) that answers requests with `work`,
// its memory limited to `bounds.memoryBytes` more than this process holds, each request
// cut off once it has used `bounds.time` of processor time (or waited twelve times that).
// A request that passes a bound ends the copy; the next one starts a new copy. Errors of
// `run`: "took longer than T", "ran out of memory", "was ended by signal N" (a crash, such
// as a stack overflow), "failed" (the work threw), "could not start". The copy is made at
// the first request, from the calling thread: the work must use nothing another thread
// may have held locked at that moment (its own data, the allocator and libraries it alone
// uses). One caller at a time. On Windows, and under the address or thread sanitizer
// (whose runtime a copy made while other threads use it can find locked for ever), the
// work runs in this process, unbounded: runUnbounded.
class BoundedWorker {
 public:
  BoundedWorker(std::function<std::string(const std::string&)> work, WorkBounds bounds);
  ~BoundedWorker();
  BoundedWorker(const BoundedWorker&) = delete;
  BoundedWorker& operator=(const BoundedWorker&) = delete;

  base::Result<std::string> run(const std::string& request);

 private:
  void end();  // ends the copy and waits for it

  std::function<std::string(const std::string&)> work_;
  WorkBounds bounds_;
  long pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

// The work run in this process, an exception it throws as an error ("ran out of memory",
// "failed").
base::Result<std::string> runUnbounded(const std::function<std::string(const std::string&)>& work,
                                       const std::string& request);

}  // namespace platform
