// Runs the Windows build (dezoz-idava.exe) under wine on this machine: one wine prefix
// under the build folder, made on first use for a user whose profile folder name holds
// non-ASCII letters, a blank, "&" and an apostrophe; headless (no display) and quiet.
#pragma once

#include <boost/process.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace wine {

// The Windows account (and profile folder) name of the prefix.
inline const std::string kUser = "J\u00fcrgen & O'Brien";

class Runner {
 public:
  Runner(std::filesystem::path prefix, std::filesystem::path exe);

  // Makes the prefix when it does not exist yet and keeps its system processes up until
  // shutDown; an error text, or empty.
  std::string start();
  // Ends the prefix's wineserver and waits until it has gone.
  void shutDown();

  // Runs the .exe (or another Windows program) with these arguments and extra variables.
  platform::ProcessResult run(const std::vector<std::string>& args,
                              const std::vector<std::pair<std::string, std::string>>& env = {},
                              const std::string& stdinData = "", const std::string& exe = "") const;
  // Starts it without waiting; the caller owns the process.
  platform::ProcessSpec process(const std::vector<std::string>& args,
                                const std::vector<std::pair<std::string, std::string>>& env = {}) const;

  // The profile folder (C:\users\USER) and its Roaming AppData, on the Linux side.
  std::filesystem::path profile() const;
  std::filesystem::path appData() const;

 private:
  std::vector<std::pair<std::string, std::string>> baseEnv() const;
  std::string ensurePrefix() const;

  std::filesystem::path prefix_, exe_;
  // A Windows console reading a pipe that stays open until shutDown. While any Windows
  // process lives, wine keeps its system processes up; without one it ends them after
  // every run and starts them again, seconds each time, for the next. The console starts
  // them, so they hold its pipes and never a run's output pipe.
  boost::process::opstream keeperInput_;
  boost::process::ipstream keeperOutput_;
  std::unique_ptr<boost::process::child> keeper_;
};

// A Linux path as the Windows program sees it (wine's drive Z: is the root folder).
std::string windowsPath(const std::filesystem::path& p);
// A path the Windows program printed, on the Linux side.
std::filesystem::path linuxPath(const std::string& windows, const std::filesystem::path& prefix);

}  // namespace wine
