#include "cli/harness.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <random>

#include "platform/env.h"
#include "platform/system.h"

namespace testing_cli {

namespace fs = std::filesystem;

LoopbackPort::LoopbackPort(bool listening) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  const bool ok = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
                  (!listening || ::listen(fd_, 4) == 0);
  EXPECT_TRUE(ok) << "no loopback port";
  port_ = ntohs(a.sin_port);
}

LoopbackPort::~LoopbackPort() {
  if (fd_ >= 0) ::close(fd_);
}

Sandbox::Sandbox() {
  // The test process feeds the program's standard input as the program feeds its own
  // children, and so starts as the program does: a child that exits without reading all of
  // it must end the write with an error, not end the test process with SIGPIPE.
  static std::once_flag started;
  std::call_once(started, platform::initProcess);
  std::random_device rd;
  root_ = fs::temp_directory_path() / ("dezoz-cli-" + std::to_string(rd()) + std::to_string(rd()));
  for (const char* d : {"home", "programdata", "tmp", "fakes", "xdg-config", "xdg-cache", "pending"}) {
    fs::create_directories(root_ / d);
  }
  // The desktop opener is always a fake that records its arguments: a test never starts a
  // real browser or viewer.
  write("fakes/xdg-open", "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/xdg-open.log\"\n");
  fs::permissions(fakes() / "xdg-open", fs::perms::owner_all);
  env_ = {
      {"HOME", home().string()},
      {"USERPROFILE", home().string()},
      {"ProgramData", programData().string()},
      {"TMPDIR", tmp().string()},
      {"XDG_CONFIG_HOME", (root_ / "xdg-config").string()},
      {"XDG_CACHE_HOME", (root_ / "xdg-cache").string()},
      {"QUIRA_PENDING_DIR", (root_ / "pending").string()},
      {"PATH", fakes().string() + ":/usr/local/bin:/usr/bin:/bin"},
      {"TZ", "UTC"},
      {"LANG", "C.UTF-8"},
      {"USER", "tester"},
      {"QUIRA_NO_NOTIFY", "1"},
  };
  // Under make sanitize the programs a test starts report to the same place as the test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const std::string v = platform::getEnv(name); !v.empty()) env_.emplace_back(name, v);
  }
}

Sandbox::~Sandbox() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void Sandbox::setEnv(const std::string& name, const std::string& value) {
  unsetEnv(name);
  env_.emplace_back(name, value);
}

void Sandbox::useService(const std::string& url) {
  for (const char* v : {"QUIRA_ZAPIER_BASE", "QUIRA_API_BASE", "QUIRA_EXPLORER_BASE", "QUIRA_PORTAL_BASE"}) {
    setEnv(v, url);
  }
}

void Sandbox::unsetEnv(const std::string& name) {
  std::erase_if(env_, [&](const auto& kv) { return kv.first == name; });
}

fs::path Sandbox::write(const std::string& relative, const std::string& content) {
  const fs::path p = root_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

platform::ProcessResult Sandbox::run(const std::vector<std::string>& args, const std::string& stdinData,
                                     const std::string& exe) const {
  platform::ProcessSpec proc;
  proc.argv = {exe};
  proc.argv.insert(proc.argv.end(), args.begin(), args.end());
  proc.env = std::vector<std::string>{};  // nothing inherited
  proc.extraEnv = env_;
  proc.stdinData = stdinData;
  proc.dir = workDir_.empty() ? root_.string() : workDir_.string();
  auto r = platform::runProcess(proc);
  EXPECT_TRUE(r.ok()) << r.error().message();
  return r ? *r : platform::ProcessResult{};
}

}  // namespace testing_cli
