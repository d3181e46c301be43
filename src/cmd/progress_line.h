// A one-line progress display on a console: redrawn in place, at most ten times a second,
// and erased when done. Where standard error is not a terminal it writes nothing, so logs
// and pipes see exactly the program's ordinary output. Any thread may call it.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace cmd {

class ProgressLine {
 public:
  ProgressLine();  // shown only when standard error is a terminal
  ProgressLine(bool enabled, std::FILE* out);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void show(const std::string& text);
  // Erases the line; the next show draws again at once.
  void clear();

 private:
  std::mutex mu_;
  bool enabled_;
  std::FILE* out_;
  std::string shown_;
  std::chrono::steady_clock::time_point lastDraw_{};
};

// Documents up to this size hash too quickly to be worth a progress line.
inline constexpr long long kHashProgressFrom = 64LL * 1024 * 1024;

// "hashing NAME: 45% (230 of 512 MB)"; control characters in the name show as "?", so a
// file name cannot move the cursor.
std::string hashingText(const std::string& name, long long done, long long total);
// "waiting for the service (12s)".
std::string waitingText(std::chrono::nanoseconds waited);

}  // namespace cmd
