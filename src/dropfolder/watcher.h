// The drop folder: polled for PDFs that are completely written, which are moved
// into the work folder and handed to the processor one after the other. A work file keeps a
// record beside it until it is done, so one claimed by a helper that ended is handed on
// again when the next one starts, and finished from its receipt when the service had
// answered.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "printer/records.h"
#include "vlog/vlog.h"

namespace dropfolder {

struct Watcher {
  std::string dir;
  std::string workDir;
  std::chrono::nanoseconds interval{0};  // zero or negative: 1 second
  printer::Processor process;
  // The pause after a failed listing of Dir; zero means 5 seconds.
  std::chrono::nanoseconds outageRetry{0};
  // How long a file's size and modification time must stay as they are before it is
  // claimed; zero means 2 seconds.
  std::chrono::nanoseconds settleWindow{0};

  // Polls for ever (until Stop).
  void run();
  // Picks a settled file up (its size and modification time as the settled polls saw them)
  // and processes it.
  void claim(const std::string& path, int64_t size, std::chrono::system_clock::time_point modTime);
  // Ends Run after its current step. For embedding and tests; the helper never stops it.
  void stop();

 private:
  // What a poll saw of a file: a file is settled when two polls in a row see the same.
  struct Seen {
    int64_t size = 0;
    std::chrono::system_clock::time_point modTime;
    bool operator==(const Seen&) const = default;
  };
  // Hands a work file to the processor, with a record beside it until it is done (spool.h);
  // returns its state when it changed while it was processed (its writer still had it
  // open), so that it is handed on again, whole, once it settles.
  std::optional<Seen> processWorkFile(const vlog::JobLog& log, printer::ReceivedDocument j);
  // The work files a helper that ended (a crash, kill -9) had claimed but not finished.
  void handOnWorkFilesOfAnEarlierRun();
  // Whether the file at `path`, seen as `now`, settled since the previous poll (`before`).
  bool settled(const std::map<std::string, Seen>& before, const std::string& path, const Seen& now) const;
  void pollChangedWorkFiles();
  // Logs once that an entry of the drop folder is left alone (a link, pipe, device or a
  // file with another name).
  void leaveAlone(const std::string& path, const std::string& why);
  bool sleepFor(std::chrono::nanoseconds d);  // false once stopped

  std::map<std::string, Seen> seen_;     // the drop folder's files at the previous poll
  std::map<std::string, Seen> changed_;  // work files that changed while processed
  std::set<std::string> leftAlone_;      // entries already logged as left alone
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;
};

// "Printed YYYY-MM-DD HHMMSS" in local time.
std::string printedTitle(printer::TimePoint t);

}  // namespace dropfolder
