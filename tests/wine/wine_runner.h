// Runs the Windows build (dezoz-idava.exe) under wine on this machine: one wine prefix
// under the build folder, made on first use for a user whose profile folder name holds
// non-ASCII letters, a blank, "&" and an apostrophe; headless (no display) and quiet.
#pragma once

#include <filesystem>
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

  // Makes the prefix when it does not exist yet; an error text, or empty.
  std::string ensurePrefix() const;
  // Ends the prefix's wineserver and waits until it has gone.
  void shutDown() const;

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

  std::filesystem::path prefix_, exe_;
};

// A Linux path as the Windows program sees it (wine's drive Z: is the root folder).
std::string windowsPath(const std::filesystem::path& p);
// A path the Windows program printed, on the Linux side.
std::filesystem::path linuxPath(const std::string& windows, const std::filesystem::path& prefix);

}  // namespace wine
