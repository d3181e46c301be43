// A program of the test running in the background with a Sandbox's environment (the print
// helper, typically): its output goes to files under the sandbox root, and it is killed
// when the object goes, since the helper has no orderly shutdown.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/harness.h"

namespace testing_cli {

class Background {
 public:
  Background(const Sandbox& sb, const std::vector<std::string>& args, const std::string& name,
             const std::string& exe = DEZOZ_BINARY);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool running();
  // Waits (bounded) for the process to end on its own; its exit code, or -1 when it did not.
  int waitExit(std::chrono::seconds bound);
  // Kills it (SIGKILL) and returns once it is gone, so nothing it does comes after.
  void kill();
  long pid() const;
  std::string out() const;
  std::string err() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port that was free a moment ago.
int freePort();

// Yes when GET http://ADDR/ answers 200.
bool helperAnswers(const std::string& addr);

// Regular files in a folder whose names contain `part`, sorted. Hidden files (a result's
// temporary file before its rename, a run's marker) are not results and are left out: they
// come and go while the program works.
std::vector<std::filesystem::path> filesContaining(const std::filesystem::path& dir, const std::string& part);

// What the print helpers run in the sandbox have logged so far, their log files one after
// the other.
std::string helperLogs(const Sandbox& sb);

}  // namespace testing_cli
