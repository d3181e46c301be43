/*
 * Starts child processes with posix_spawn, either attached through three pipes or detached with
 * its streams on /dev/null. runProcess makes the pipes, and spawn resolves the program and wires
 * the child's descriptors and signals. A poll loop then feeds standard input and collects output
 * and error until both close or the time limit passes, and the child is reaped afterwards. The
 * child's environment is this process's or a given list, where extra variables replace same-named
 * entries, and PATH lookup uses that environment.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/env.h"
#include "platform/posix/errno_error.h"

extern char** environ;

namespace platform {

namespace {

// Each extra variable first erases every entry starting with its name and "=", then is appended,
// so FOO=2 over FOO=1 leaves a single FOO=2 at the end.
std::vector<std::string> childEnvironment(const ProcessSpec& proc) {
  std::vector<std::string> env = proc.env ? *proc.env : environment();
  for (const auto& [name, value] : proc.extraEnv) {
    const std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    env.push_back(prefix + value);
  }
  return env;
}

// The pointers point into v's strings, so v must outlive the array unchanged; the trailing null
// ends the list as exec expects.
std::vector<char*> cstrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Owns both pipe ends; -1 marks an end already closed or never opened, and the destructor closes
// the rest on every return path.
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
  void closeEnd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

bool isExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resolves argv[0] against the absolute entries of PATH; a name with a slash is used as it is.
base::Result<std::string> resolve(const std::string& name, const std::vector<std::string>& env) {
  if (name.find('/') != std::string::npos) return name;
  std::string path;
  for (const auto& e : env) {
    // If PATH appears more than once, the last entry wins.
    if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
  }
  size_t start = 0;
  // With PATH=/usr/bin:bin, this tries /usr/bin/name and skips bin.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    start = end + 1;
    // An empty or relative entry names the working folder or a folder below it.
    if (dir.empty() || dir.front() != '/') continue;
    const std::string candidate = dir + "/" + name;
    if (isExecutable(candidate)) return candidate;
  }
  return base::Error("exec: \"" + name + "\": executable file not found in $PATH");
}

struct Spawned {
  pid_t pid;
};

base::Result<Spawned> spawn(const ProcessSpec& proc, Pipe* in, Pipe* out, Pipe* err, bool detach) {
  if (proc.argv.empty()) return base::Error("exec: no command");
  std::vector<std::string> env = childEnvironment(proc);
  auto exe = resolve(proc.argv[0], env);
  if (!exe) return exe.error();
  // Copied because cstrings needs writable strings and proc is const.
  std::vector<std::string> argv = proc.argv;
  auto argvp = cstrings(argv);
  auto envp = cstrings(env);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = 0;
  if (detach) {
    // Detached: a new session and /dev/null on 0, 1 and 2, so the child holds no pipe of this
    // process.
    flags |= POSIX_SPAWN_SETSID;
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  } else {
    // The pipe ends are duplicated onto 0, 1 and 2; the originals carry O_CLOEXEC and vanish at
    // exec.
    posix_spawn_file_actions_adddup2(&fa, in->fd[0], 0);
    if (proc.discardOutput) {
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&fa, out->fd[1], 1);
    }
    posix_spawn_file_actions_adddup2(&fa, err->fd[1], 2);
    // A process group of its own, so that a time limit ends everything the child started.
    if (proc.timeLimit.count() > 0) {
      flags |= POSIX_SPAWN_SETPGROUP;
      // Group 0 makes the child's pid its group id, which is what kill(-pid) later targets.
      posix_spawnattr_setpgroup(&attr, 0);
    }
  }
  // The child starts with default signal handling, whatever this process ignores.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setflags(&attr, flags);
  if (!proc.dir.empty()) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    // Older glibc lacks addchdir_np, and the child then starts in this process's folder.
    posix_spawn_file_actions_addchdir_np(&fa, proc.dir.c_str());
#endif
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe->c_str(), &fa, &attr, argvp.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return posix::errnoError("fork/exec", *exe, rc);
  return Spawned{pid};
}

int waitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

base::Result<ProcessResult> runProcess(const ProcessSpec& proc) {
  Pipe in, out, err;
  // O_CLOEXEC keeps these pipes out of any other program this process starts.
  if (::pipe2(in.fd, O_CLOEXEC) != 0 || ::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0) {
    return posix::errnoError("pipe", "", errno);
  }
  auto child = spawn(proc, &in, &out, &err, false);
  if (!child) return child.error();
  // The parent drops the child's ends; otherwise it would still hold the writers, and reads on out
  // and err would never see end of file.
  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);

  ProcessResult result;
  size_t written = 0;
  const bool limited = proc.timeLimit.count() > 0;
  const auto deadline = std::chrono::steady_clock::now() + proc.timeLimit;
  // With no input, stdin closes at once, so the child sees end of file.
  if (proc.stdinData.empty()) in.closeEnd(1);
  // A child that never reads its input must not block us: write only when the pipe is ready.
  if (in.fd[1] >= 0) ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  // Only the two output pipes keep the loop going; unfinished input alone does not.
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    int idxIn = -1, idxOut = -1, idxErr = -1;
    if (in.fd[1] >= 0) idxIn = n, fds[n++] = {in.fd[1], POLLOUT, 0};
    if (out.fd[0] >= 0) idxOut = n, fds[n++] = {out.fd[0], POLLIN, 0};
    if (err.fd[0] >= 0) idxErr = n, fds[n++] = {err.fd[0], POLLIN, 0};
    int waitMs = -1;
    if (limited) {
      // Rounding up turns 0.4 ms left into 1 ms, not 0, so the deadline is not treated as passed
      // early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // Everything in the child's group goes; what it still had to say is not waited for.
        ::kill(-child->pid, SIGKILL);
        result.timedOut = true;
        break;
      }
      // Capped at 60 s: with 90 s left, poll waits 60 s, then the loop recomputes.
      waitMs = static_cast<int>(std::min<long long>(left.count(), 60'000));
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(n), waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A poll timeout just loops to recheck the deadline.
    if (ready == 0) continue;
    if (idxIn >= 0 && fds[idxIn].revents) {
      const ssize_t put = ::write(in.fd[1], proc.stdinData.data() + written, proc.stdinData.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // A hard error, such as the child having closed its input, counts as all written so stdin
      // gets closed.
      if (put < 0 && errno != EAGAIN && errno != EINTR) written = proc.stdinData.size();  // reader gone
      if (written >= proc.stdinData.size()) in.closeEnd(1);
    }
    char buf[65536];
    // One read per ready pipe per round; end of file or a hard error closes that end, and the loop
    // ends once both are closed.
    auto drain = [&](int idx, Pipe& p, std::string& sink) {
      if (idx < 0 || !fds[idx].revents) return;
      const ssize_t got = ::read(p.fd[0], buf, sizeof buf);
      if (got > 0) {
        sink.append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        p.closeEnd(0);
      }
    };
    drain(idxOut, out, result.out);
    drain(idxErr, err, result.err);
  }
  // Closes whatever a timeout or a poll failure left open before waiting.
  in.closeEnd(1);
  out.closeEnd(0);
  err.closeEnd(0);
  result.exitCode = waitExit(child->pid);
  // A timed-out run reports -1 whatever status the killed child had.
  if (result.timedOut) result.exitCode = -1;
  return result;
}

base::Result<long> startDetached(const ProcessSpec& proc) {
  auto child = spawn(proc, nullptr, nullptr, nullptr, true);
  if (!child) return child.error();
  // Reap it in the background so it never lingers as a zombie.
  const pid_t pid = child->pid;
  // The detached thread waits for this one pid only.
  std::thread([pid] { waitExit(pid); }).detach();
  return static_cast<long>(pid);
}

// Resolves against this process's current environment.
base::Result<std::string> lookPath(const std::string& name) { return resolve(name, environment()); }

}  // namespace platform
