// A one-line progress display on a console: redrawn in place, at most ten times a second,
// and erased when done. Where standard error is not a terminal it writes nothing, so logs
// and pipes see exactly the program's ordinary output. Any thread may call it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "stamping/batch.h"

namespace cmd {

class ProgressLine {
 public:
  ProgressLine();  // shown only when standard error is a terminal
  ProgressLine(bool enabled, std::FILE* out);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return enabled_; }

  void show(const std::string& text);
  // Draws at once, however recently the line was drawn.
  void showNow(const std::string& text);
  // Erases the line; the next show draws again at once.
  void clear();
  // Erases the line and runs `write` (which prints a line of its own) before any other
  // show can draw again; returns what `write` returns.
  bool writeAbove(const std::function<bool()>& write);

 private:
  void draw(const std::string& text, bool atOnce);

  std::mutex mu_;
  bool enabled_;
  std::FILE* out_;
  std::string shown_;
  std::chrono::steady_clock::time_point lastDraw_{};
};

// Redraws a text on the line every second from start() until the object goes, so a line
// that stops changing (a stamp waiting for the service) still shows time passing. The
// text is asked for each time, with the time since start(). It runs a thread only while
// started on a line that is shown.
class Ticker {
 public:
  using Text = std::function<std::string(std::chrono::nanoseconds sinceStart)>;
  Ticker(ProgressLine& line, Text text) : line_(line), text_(std::move(text)) {}
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Starts drawing; a second call does nothing.
  void start();
  // Stops drawing and erases the line.
  void stop();

 private:
  ProgressLine& line_;
  Text text_;
  std::mutex mu_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread ticker_;
};

// Documents up to this size hash too quickly to be worth a progress line.
inline constexpr long long kHashProgressFrom = 64LL * 1024 * 1024;

// "hashing NAME: 45% (230 of 512 MB)"; control characters in the name show as "?", so a
// file name cannot move the cursor.
std::string hashingText(const std::string& name, long long done, long long total);
// "waiting for the service (12s)".
std::string waitingText(std::chrono::nanoseconds waited);
// "stamping: 12 of 40 done, 3 MB hashed, 4 waiting for the service".
std::string batchText(const stamping::BatchProgress& p);

}  // namespace cmd
