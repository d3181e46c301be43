#include "dropfolder/watcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <set>
#include <vector>

#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "printer/sniff.h"
#include "vlog/vlog.h"

namespace dropfolder {

namespace {

constexpr auto kMinAge = std::chrono::seconds(2);

}  // namespace

std::string printedTitle(printer::TimePoint t) {
  const platform::LocalTime lt = platform::localTime(t);
  return fmt::format("Printed {:04}-{:02}-{:02} {:02}{:02}{:02}", lt.year, lt.month, lt.day, lt.hour, lt.minute,
                     lt.second);
}

void Watcher::stop() {
  std::lock_guard lock(mu_);
  stop_ = true;
  wake_.notify_all();
}

bool Watcher::sleepFor(std::chrono::nanoseconds d) {
  std::unique_lock lock(mu_);
  wake_.wait_for(lock, d, [&] { return stop_; });
  return !stop_;
}

void Watcher::run() {
  if (interval <= std::chrono::nanoseconds::zero()) interval = std::chrono::seconds(1);
  const auto retryPause =
      outageRetry > std::chrono::nanoseconds::zero() ? outageRetry : std::chrono::nanoseconds(std::chrono::seconds(5));
  (void)platform::mkdirAll(workDir, 0700);  // a failure shows later as a failed pick-up
  vlog::info("watch: polling {} every {} (work={})", dir, base::duration(interval), workDir);
  std::map<std::string, int64_t> sizes;
  bool lastFailed = false;
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (stop_) return;
    }
    auto entries = platform::readDir(dir);
    if (!entries) {
      if (!lastFailed) {
        vlog::error("watch: read {}: {} (fallback printer disabled until it exists)", dir, entries.error());
      }
      lastFailed = true;
      if (!sleepFor(retryPause)) return;
      continue;
    }
    lastFailed = false;
    std::set<std::string> seen;
    for (const platform::DirEntry& e : *entries) {
      if (e.isDir || base::hasPrefix(e.name, ".") || base::hasSuffix(base::toLower(e.name), ".tmp")) continue;
      const std::string path = base::joinPath({dir, e.name});
      seen.insert(path);
      auto st = platform::fileStatus(path);
      if (!st || st->size == 0) continue;
      const int64_t size = st->size;
      const auto prev = sizes.find(path);
      const bool hadEntry = prev != sizes.end();
      const bool same = hadEntry && prev->second == size;
      sizes[path] = size;
      if (same && st->modTime <= std::chrono::system_clock::now() - kMinAge) {
        claim(path, size);
        sizes.erase(path);
      }
    }
    for (auto it = sizes.begin(); it != sizes.end();) {
      it = seen.count(it->first) ? std::next(it) : sizes.erase(it);
    }
    if (!sleepFor(interval)) return;
  }
}

void Watcher::claim(const std::string& path, int64_t size) {
  const vlog::JobLog log = vlog::newJobId("watch");
  // The name is claimed first, so a file an earlier helper left under the same job id stays.
  auto slot = platform::createNumbered(workDir, log.id(), ".pdf", 0600);
  if (!slot) {
    log.error("watch: claim {}: {}", path, slot.error());
    return;
  }
  const std::string dest = slot->path();
  (void)slot->close();
  if (base::Error renameErr = platform::renameFile(path, dest)) {
    auto data = platform::readFile(path);
    if (!data) {
      log.debug("watch: {} not ready: {} / {}", path, renameErr, data.error());
      (void)platform::removePath(dest);
      return;
    }
    auto out = platform::File::open(dest, platform::File::Mode::kTruncate, 0600);
    base::Error werr = out ? out->write(*data) : out.error();
    if (out) {
      if (auto cerr = out->close(); cerr && !werr) werr = cerr;
    }
    if (werr) {
      log.error("watch: copy to {}: {}", dest, werr);
      (void)platform::removePath(dest);
      return;
    }
    if (base::Error rerr = platform::removePath(path)) {
      log.error("watch: copied but could not remove {}: {} (will re-detect; check ACLs)", path, rerr);
    }
  }
  log.info("watch: claimed {} ({} bytes, magic={}) \u2192 {}", path, size, base::quote(printer::sniff(dest)), dest);
  printer::ReceivedDocument j;
  j.id = log.id();
  j.ippJobId = 0;
  j.source = "watch";
  j.title = printedTitle(std::chrono::system_clock::now());
  j.format = "application/pdf";
  j.path = dest;
  j.bytes = size;
  j.received = std::chrono::system_clock::now();
  const auto t0 = std::chrono::steady_clock::now();
  const base::Error err = printer::runProcessor(process, j);
  const std::string took = base::durationMillis(std::chrono::steady_clock::now() - t0);
  if (err) {
    log.error("watch: job FAILED after {}: {}", took, err);
  } else {
    log.info("watch: job completed in {}", took);
  }
}

}  // namespace dropfolder
