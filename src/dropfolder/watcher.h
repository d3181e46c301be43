// The drop folder: polled for PDFs that are completely written, which are moved
// into the work folder and handed to the processor one after the other.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "printer/records.h"

namespace dropfolder {

struct Watcher {
  std::string dir;
  std::string workDir;
  std::chrono::nanoseconds interval{0};  // zero or negative: 1 second
  printer::Processor process;
  // The pause after a failed listing of Dir; zero means 5 seconds.
  std::chrono::nanoseconds outageRetry{0};

  // Polls for ever (until Stop).
  void run();
  // Picks a ready file up and processes it.
  void claim(const std::string& path, int64_t size);
  // Ends Run after its current step. For embedding and tests; the helper never stops it.
  void stop();

 private:
  bool sleepFor(std::chrono::nanoseconds d);  // false once stopped
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;
};

// "Printed YYYY-MM-DD HHMMSS" in local time.
std::string printedTitle(printer::TimePoint t);

}  // namespace dropfolder
