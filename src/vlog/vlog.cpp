#include "vlog/vlog.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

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
  if (base::toLower(base::trimSpace(platform::getEnv("QUIRA_LOG_LEVEL"))) == "debug") return true;
  return platform::getEnv("QUIRA_DEBUG") == "1";
}

struct State {
  std::mutex mu;
  std::string component = "quira";
  std::optional<platform::File> file;
  bool echo = false;  // with a file: also to standard error
  std::atomic<bool> debug{debugFromEnvironment()};
  std::atomic<unsigned long long> jobCounter{0};
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void setDebug(bool on) {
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
  s.file.reset();
  std::string opened;
  for (const std::string& dir : {folders::logDir(), folders::fallbackLogDir()}) {
    if (platform::mkdirAll(dir, 0775)) continue;
    const std::string path = base::joinPath({dir, fileName});
    auto f = platform::File::open(path, platform::File::Mode::kAppend, 0664);
    if (!f) continue;
    s.file = std::move(*f);
    opened = path;
    break;
  }
  s.echo = echo;
  return opened;
}

void write(Level level, const std::string& job, std::string message) {
  while (!message.empty() && message.back() == '\n') message.pop_back();
  const char* word = level == Level::kInfo ? "INFO" : level == Level::kError ? "ERROR" : "DEBUG";
  State& s = state();
  std::lock_guard lock(s.mu);
  const std::string line =
      fmt::format("{} {} {} pid={} job={} {}\n", textio::logStamp(std::chrono::system_clock::now()), word, s.component,
                  platform::processId(), job.empty() ? "-" : job, message);
  if (s.file) {
    (void)s.file->write(line);  // logging never fails an operation
    if (!s.echo) return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

JobLog newJobId(const std::string& label) {
  const unsigned long long n = ++state().jobCounter;
  return JobLog(fmt::format("J{}-{}-{}", textio::compactLocal(std::chrono::system_clock::now()), sanitize(label), n));
}

}  // namespace vlog
