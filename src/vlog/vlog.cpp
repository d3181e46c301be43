/*
 * Formats and writes the program's diagnostic lines through one process-wide State guarded by a
 * mutex. init picks the component name and the log file, write and the header's templates pass
 * each line to writeLocked, and newJobId hands out job ids from an atomic counter. Debug output
 * follows the environment as read when the state is first built, and setDebug can only switch it
 * on afterwards. Lines go to the opened file, to standard error when no file opened, or to both
 * with echo.
 */
#include "vlog/vlog.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "folders/folders.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "textio/timefmt.h"

namespace vlog {

namespace {

bool debugFromEnvironment() {
  // QUIRA_LOG_LEVEL is trimmed and lower-cased first, so " Debug " counts; QUIRA_DEBUG must be
  // exactly "1".
  if (base::toLower(base::trimSpace(platform::getEnv("QUIRA_LOG_LEVEL"))) == "debug") return true;
  return platform::getEnv("QUIRA_DEBUG") == "1";
}

struct State {
  std::mutex mu;
  std::string component = "quira";
  // Empty until init opens a file; while it is empty, writeLocked sends every line to standard
  // error.
  std::optional<platform::File> file;
  bool echo = false;  // with a file: also to standard error
  std::atomic<bool> debug{debugFromEnvironment()};
  // Pre-incremented by newJobId, so the first job of a process gets number 1.
  std::atomic<unsigned long long> jobCounter{0};
};

// A function-local static is built on the first call, which is when debugFromEnvironment reads the
// environment.
State& state() {
  static State s;
  return s;
}

// Text from outside (file names, titles, printed attributes) cannot start a line of its
// own: line breaks and other control characters are written as escapes.
std::string escapeControls(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (const char c : message) {
    const auto u = static_cast<unsigned char>(c);
    // Printable ASCII and every byte from 0x80 up pass unchanged, so UTF-8 text survives; only C0
    // controls and DEL are rewritten, e.g. a byte 0x07 becomes "\x07".
    if (u >= 0x20 && u != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += c;
    } else {
      out += fmt::format("\\x{:02x}", u);
    }
  }
  return out;
}

void writeLocked(State& s, Level level, const std::string& job, const std::string& message) {
  // Any level other than kInfo and kError prints as DEBUG.
  const char* word = level == Level::kInfo ? "INFO" : level == Level::kError ? "ERROR" : "DEBUG";
  const std::string line =
      fmt::format("{} {} {} pid={} job={} {}\n", textio::logStamp(std::chrono::system_clock::now()), word, s.component,
                  platform::processId(), escapeControls(job.empty() ? "-" : job), escapeControls(message));
  if (s.file) {
    (void)s.file->write(line);  // logging never fails an operation
    // Without echo the line stops at the file; with no file at all it always reaches standard
    // error.
    if (!s.echo) return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void setDebug(bool on) {
  // A false argument is ignored, so once debug is on it stays on for the process.
  if (on) state().debug = true;
}

bool debugEnabled() { return state().debug.load(std::memory_order_relaxed); }

std::string sanitize(const std::string& s) {
  std::string out;
  for (char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_') {
      out += c;
    }
  }
  // Every other byte is dropped, e.g. "a b/c" gives "abc"; a name of only non-ASCII bytes gives
  // "x", so a file name or id part is never empty.
  return out.empty() ? "x" : out;
}

std::string tagFromAccount(const std::string& account) {
  std::string n = account;
  if (const size_t cut = n.find_last_of("\\/"); cut != std::string::npos) n = n.substr(cut + 1);
  return sanitize(n);
}

std::string userTag() {
  auto name = platform::userName();
  return name ? tagFromAccount(*name) : "unknown";
}

std::string init(const std::string& component, bool echo) {
  State& s = state();
  std::lock_guard lock(s.mu);
  s.component = component;
  const std::string fileName = component + "-" + userTag() + ".log";
  // Any file from an earlier init is closed before the search, so a second init switches files.
  s.file.reset();
  std::string opened;
  std::vector<std::string> refused;
  // The shared folders first, as they are where an administrator looks; a shared folder
  // that another user could have prepared is passed over for the user's own.
  const std::string own = folders::userLogDir();
  for (const std::string& dir : {folders::logDir(), folders::fallbackLogDir(), own}) {
    // The user's own folder is created with mode 0700, the shared ones with 0775; an empty path or
    // a truthy result from mkdirAll skips that folder.
    if (dir.empty() || platform::mkdirAll(dir, dir == own ? 0700 : 0775)) continue;
    auto f = platform::File::openSharedAppend(dir, fileName);
    if (!f) {
      refused.push_back(f.error().message());
      continue;
    }
    s.file = std::move(*f);
    opened = base::joinPath({dir, fileName});
    break;
  }
  s.echo = echo;
  // Refusals are written only after the file and echo are settled, so they land in the chosen log,
  // or on standard error when none opened.
  for (const std::string& why : refused) writeLocked(s, Level::kInfo, "", "log: passed over: " + why);
  return opened;
}

void write(Level level, const std::string& job, std::string message) {
  while (!message.empty() && message.back() == '\n') message.pop_back();
  State& s = state();
  std::lock_guard lock(s.mu);
  writeLocked(s, level, job, message);
}

JobLog newJobId(const std::string& label) {
  // The atomic increment gives concurrent callers distinct numbers without taking the mutex.
  const unsigned long long n = ++state().jobCounter;
  return JobLog(fmt::format("J{}-{}-{}", textio::compactLocal(std::chrono::system_clock::now()), sanitize(label), n));
}

}  // namespace vlog
