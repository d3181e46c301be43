/*
 * Answers questions about the user, machine and process on POSIX from environment variables and
 * libc calls, with the macOS and Linux branches fixed at build time. The per-user folders first
 * try an absolute XDG variable (not on macOS), then fall back to homeDir, so a missing HOME is
 * reported in their own words.
 */
#include "platform/system.h"

#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/env.h"
#include "platform/posix/errno_error.h"

namespace platform {

namespace {

// Only a leading slash counts, so an empty XDG value, or one such as "cache", is ignored and HOME
// is used.
bool isAbsolute(const std::string& p) { return !p.empty() && p[0] == '/'; }

}  // namespace

// With SIGPIPE ignored, a write to a pipe whose reader has exited fails with EPIPE instead of
// ending the process.
void initProcess() { ::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> commandLine(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

base::Result<std::string> homeDir() {
  std::string home = getEnv("HOME");
  if (home.empty()) return base::Error("$HOME is not defined");
  return home;
}

std::string programDataDir() {
  // The variable is consulted here too, so setting ProgramData overrides the fixed folder below.
  std::string v = getEnv("ProgramData");
  if (!v.empty()) return v;
#ifdef __APPLE__
  return "/Library/Application Support";
#else
  return "/var/lib";
#endif
}

std::string tempDir() {
  std::string v = getEnv("TMPDIR");
  return v.empty() ? "/tmp" : v;
}

base::Result<std::string> cacheDir() {
#ifndef __APPLE__
  if (std::string x = getEnv("XDG_CACHE_HOME"); isAbsolute(x)) return x;
#endif
  auto home = homeDir();
  if (!home) return base::Error("neither $XDG_CACHE_HOME nor $HOME are defined");
#ifdef __APPLE__
  return *home + "/Library/Caches";
#else
  return *home + "/.cache";
#endif
}

base::Result<std::string> configDir() {
#ifndef __APPLE__
  if (std::string x = getEnv("XDG_CONFIG_HOME"); isAbsolute(x)) return x;
#endif
  auto home = homeDir();
  if (!home) return base::Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
#ifdef __APPLE__
  return *home + "/Library/Application Support";
#else
  return *home + "/.config";
#endif
}

base::Result<std::string> userName() {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  // getpwuid_r can return 0 with found left null when the id has no entry, so both are checked; an
  // empty name also falls through to USER.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
      found->pw_name[0] != '\0') {
    return std::string(found->pw_name);
  }
  std::string user = getEnv("USER");
  if (!user.empty()) return user;
  return base::Error("user: unknown userid " + std::to_string(geteuid()));
}

base::Result<std::string> executablePath() {
#ifdef __linux__
  std::vector<char> buf(PATH_MAX);
  // readlink adds no terminating NUL, so the returned length n, not the buffer's contents, bounds
  // the string.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) return posix::errnoError("readlink", "/proc/self/exe", errno);
  return std::string(buf.data(), static_cast<size_t>(n));
#else
  return base::Error("executable path not available on this platform");
#endif
}

long processId() { return static_cast<long>(getpid()); }

base::Result<std::string> hostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  // The zeroed buffer and the length one short of its size keep a NUL at the end even when the
  // name is cut off.
  if (gethostname(buf, sizeof buf - 1) != 0) return posix::errnoError("gethostname", "", errno);
  return std::string(buf);
}

const char* osName() {
#ifdef __APPLE__
  return "darwin";
#else
  return "linux";
#endif
}

const char* archName() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

}  // namespace platform
