// Ctrl-C for a command that writes results. Once `exitOnInterrupt` is called, an interrupt
// (SIGINT, SIGTERM; a console's Ctrl-C or Ctrl-Break on Windows) removes the files the run
// registered as its unfinished work, writes one line to standard error and ends the process
// with exit code 130. Inside a DeferInterrupt section (a receipt being written) an interrupt
// waits until the section ends. Without exitOnInterrupt the registrations cost a lock and a
// copy and change nothing.
#pragma once

#include <string>

namespace platform {

inline constexpr int kInterruptedExitCode = 130;

// Installs the handler; `line` is what it writes ("stopped; nothing was written").
void exitOnInterrupt(const std::string& line);

// The path is removed when an interrupt ends the process; forgetOnInterrupt undoes it.
void removeOnInterrupt(const std::string& path);
void forgetOnInterrupt(const std::string& path);

// Whether an interrupt came and is waiting for a DeferInterrupt section to end.
bool interruptPending();

class DeferInterrupt {
 public:
  // An interrupt that comes meanwhile acts when the section ends, as it would have then
  // (the registered files go, the handler's line): for a step that must not be cut in two,
  // such as a file placed under its name and registered.
  DeferInterrupt();
  // When an interrupt came meanwhile, the section's end writes `lineAfter` instead of the
  // handler's line and ends the process, leaving the registered files (a receipt's results
  // being written).
  explicit DeferInterrupt(std::string lineAfter);
  ~DeferInterrupt();  // ends the process as the interrupt would have, when one came
  DeferInterrupt(const DeferInterrupt&) = delete;
  DeferInterrupt& operator=(const DeferInterrupt&) = delete;
  // Ends the section without acting on a pending interrupt (the caller reports it itself).
  void dismiss() { dismissed_ = true; }

 private:
  std::string lineAfter_;
  bool asHandler_ = false;
  bool dismissed_ = false;
};

}  // namespace platform
