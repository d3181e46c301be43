#include "platform/powershell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/posix/errno_error.h"

extern char** environ;

namespace platform {

namespace {

std::vector<std::string> fileCommand(const std::string& exe, const std::string& file,
                                     const std::vector<std::string>& args, bool sta) {
  std::vector<std::string> argv{exe, "-NoProfile", "-ExecutionPolicy", "Bypass"};
  if (sta) argv.push_back("-STA");
  argv.push_back("-File");
  argv.push_back(file);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Starts a child that shares this process's standard streams.
base::Result<long> spawnInheriting(std::vector<std::string> argv) {
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, ptrs.data(), environ);
  if (rc != 0) return posix::errnoError("fork/exec", argv[0], rc);
  return static_cast<long>(pid);
}

}  // namespace

base::Result<ProcessResult> runPowerShellHidden(const std::vector<std::string>& flags, const std::string& script,
                                                const EnvVars& env) {
  return runProcess({.argv = powerShellCommand(kPowerShellExe, flags, script), .extraEnv = env, .hidden = true});
}

base::Error startPowerShellHidden(const std::vector<std::string>& flags, const std::string& script) {
  return startDetached({.argv = powerShellCommand(kPowerShellExe, flags, script), .hidden = true});
}

base::Result<ProcessResult> runPowerShellScript(const std::string& exe, const std::string& script) {
  auto r = runProcess({.argv = powerShellCommand(exe, {"-NoProfile", "-ExecutionPolicy", "Bypass"}, script)});
  if (!r) return r.error();
  r->out += r->err;
  return r;
}

base::Result<int> runPowerShellFile(const std::string& exe, const std::string& file,
                                    const std::vector<std::string>& args) {
  auto pid = spawnInheriting(fileCommand(exe, file, args, false));
  if (!pid) return pid.error();
  int status = 0;
  while (::waitpid(static_cast<pid_t>(*pid), &status, 0) < 0) {
    if (errno != EINTR) return posix::errnoError("wait", exe, errno);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

base::Result<long> startPowerShellFile(const std::string& exe, const std::string& file,
                                       const std::vector<std::string>& args) {
  return spawnInheriting(fileCommand(exe, file, args, true));
}

}  // namespace platform
