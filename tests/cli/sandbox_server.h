// Runs the sandbox service (dezoz-idava-sandbox) for one test: started on a free loopback
// port, its URL read from its first line, stopped when the object goes. The sandbox
// watches its standard input, so it also ends if the test process dies.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testing_cli {

class SandboxServer {
 public:
  // Extra arguments: flags and CREDENTIAL=WORDS behaviour rules.
  explicit SandboxServer(const std::vector<std::string>& args = {});
  ~SandboxServer();
  SandboxServer(const SandboxServer&) = delete;
  SandboxServer& operator=(const SandboxServer&) = delete;

  // "http://127.0.0.1:PORT", or empty when it did not start.
  const std::string& url() const { return url_; }
  // Closes its standard input and waits for it; returns its exit code.
  int stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string url_;
};

}  // namespace testing_cli
