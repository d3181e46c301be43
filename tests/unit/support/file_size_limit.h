// A full disk, made without privileges: a child process whose writes fail once a file
// would grow past a byte limit (EFBIG where a full disk gives ENOSPC), while renames and
// removals still work. POSIX only, like the test binary.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

// Runs `body` in a forked child under the limit and returns its exit code (-1 when it
// did not exit normally).
inline int inChildWithFileSizeLimit(rlim_t limitBytes, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    const rlimit rl{limitBytes, limitBytes};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
