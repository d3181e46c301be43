/*
 * Runs a PowerShell script file as a child that shares this process's standard streams, then waits
 * for it and returns its exit status.
 */
#include "platform/powershell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/posix/errno_error.h"

extern char** environ;

namespace platform {

namespace {

// Starts a child that shares this process's standard streams.
base::Result<long> spawnInheriting(std::vector<std::string> argv) {
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno,
  // so rc itself goes to errnoError.
  const int rc = ::posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, ptrs.data(), environ);
  if (rc != 0) return posix::errnoError("fork/exec", argv[0], rc);
  return static_cast<long>(pid);
}

}  // namespace

base::Result<int> runPowerShellFile(const std::string& exe, const std::string& file,
                                    const std::vector<std::string>& args, bool sta) {
  auto pid = spawnInheriting(powerShellFileCommand(exe, file, args, sta));
  if (!pid) return pid.error();
  int status = 0;
  while (::waitpid(static_cast<pid_t>(*pid), &status, 0) < 0) {
    if (errno != EINTR) return posix::errnoError("wait", exe, errno);
  }
  // A child ended by a signal yields -1, not an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
