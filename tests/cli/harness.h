// Runs the built program in an isolated environment: a fresh temporary folder holds its
// HOME, ProgramData, XDG folders, TMPDIR and pending folder, and a fakes folder that
// comes first on PATH. Nothing reaches the real home folder.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace testing_cli {

// A loopback TCP port held by the test: listening (connections are accepted by the kernel,
// and nothing else can bind it) or only bound (connections are refused).
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening);
  ~LoopbackPort();
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  // "127.0.0.1:PORT"
  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path programData() const { return root_ / "programdata"; }
  std::filesystem::path tmp() const { return root_ / "tmp"; }
  std::filesystem::path fakes() const { return root_ / "fakes"; }

  // Sets (or overrides) a variable for every later run.
  void setEnv(const std::string& name, const std::string& value);
  void unsetEnv(const std::string& name);
  // Points the program's every service and portal base URL at URL (a SandboxServer's).
  void useService(const std::string& url);

  // The variables every run gets (nothing else is inherited).
  const std::vector<std::pair<std::string, std::string>>& environment() const { return env_; }

  // The working folder of later runs (the root by default).
  void setWorkDir(const std::filesystem::path& dir) { workDir_ = dir; }

  // Writes a file below the root, creating folders; returns its path.
  std::filesystem::path write(const std::string& relative, const std::string& content);

  // Runs `exe` (the program by default) with these arguments.
  platform::ProcessResult run(const std::vector<std::string>& args, const std::string& stdinData = "",
                              const std::string& exe = DEZOZ_BINARY) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path workDir_;
  std::vector<std::pair<std::string, std::string>> env_;
};

}  // namespace testing_cli
