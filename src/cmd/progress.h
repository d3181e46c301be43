// A one-line progress display on standard error for long work at a console: the line is
// redrawn in place (a carriage return, the text, blanks over what is left of the last
// one; no terminal escape sequences), at most ten times a second, and only when standard
// error is a terminal, so logs and pipes never receive it. Commands share it; any thread
// may call it.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace cmd {

class ProgressLine {
 public:
  // Drawn on standard error when it is a console.
  ProgressLine();
  ProgressLine(std::FILE* out, bool enabled);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows `text` unless the last drawing is under a tenth of a second old.
  void show(const std::string& text);
  // Erases the line, if one is shown, so ordinary output starts on a clean line.
  void clear();

 private:
  std::mutex mu_;
  std::FILE* out_;
  bool enabled_;
  size_t shownWidth_ = 0;  // 0: nothing on the line
  std::chrono::steady_clock::time_point last_{};
};

// "NAME 45% (230 of 512 MB)": the work's name (shortened to 40 characters) and how far it is.
std::string progressText(const std::string& name, long long done, long long total);

}  // namespace cmd
