#include "dropfolder/watcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <vector>

#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/kill_point.h"
#include "printer/sniff.h"
#include "printer/spool.h"
#include "vlog/vlog.h"

namespace dropfolder {

namespace {

constexpr std::chrono::nanoseconds kSettleWindow = std::chrono::seconds(2);

}  // namespace

std::string printedTitle(printer::TimePoint t) {
  const platform::LocalTime lt = platform::localTime(t);
  return fmt::format("Printed {:04}-{:02}-{:02} {:02}{:02}{:02}", lt.year, lt.month, lt.day, lt.hour, lt.minute,
                     lt.second);
}

namespace {

// A work file as the processor is given it.
printer::ReceivedDocument workDocument(const vlog::JobLog& log, const std::string& workPath, int64_t size) {
  printer::ReceivedDocument j;
  j.id = log.id();
  j.ippJobId = 0;
  j.source = "watch";
  j.title = printedTitle(std::chrono::system_clock::now());
  j.format = "application/pdf";
  j.path = workPath;
  j.bytes = size;
  j.received = std::chrono::system_clock::now();
  return j;
}

}  // namespace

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

bool Watcher::settled(const std::map<std::string, Seen>& before, const std::string& path, const Seen& now) const {
  const auto window = settleWindow > std::chrono::nanoseconds::zero() ? settleWindow : kSettleWindow;
  const auto prev = before.find(path);
  return prev != before.end() && prev->second == now &&
         now.modTime <=
             std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(window);
}

void Watcher::leaveAlone(const std::string& path, const std::string& why) {
  if (leftAlone_.insert(path).second) vlog::info("watch: left alone {}: {}", base::quote(path), why);
}

void Watcher::run() {
  if (interval <= std::chrono::nanoseconds::zero()) interval = std::chrono::seconds(1);
  const auto retryPause =
      outageRetry > std::chrono::nanoseconds::zero() ? outageRetry : std::chrono::nanoseconds(std::chrono::seconds(5));
  (void)platform::mkdirAll(workDir, 0700);  // a failure shows as a failed lock, below
  // One watcher per work folder: a second helper's would hand on the first one's work files
  // as if their helper had ended, and claim the same dropped files. It waits for the lock,
  // which the system releases however the first helper ends.
  platform::FileLock workFolderLock;
  for (bool told = false;; told = true) {
    auto lock = printer::lockSpool(workDir);
    if (lock && lock->held()) {
      workFolderLock = std::move(*lock);
      break;
    }
    if (!told && lock) vlog::info("watch: another helper works in {}; this one takes over when it ends", workDir);
    if (!told && !lock) {
      vlog::error("watch: lock the work folder {}: {} (the drop folder waits until it can)", workDir, lock.error());
    }
    if (!sleepFor(retryPause)) return;
  }
  vlog::info("watch: polling {} every {} (work={})", dir, base::duration(interval), workDir);
  handOnWorkFilesOfAnEarlierRun();
  bool lastFailed = false;
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (stop_) return;
    }
    pollChangedWorkFiles();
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
    std::map<std::string, Seen> now;
    std::set<std::string> present;
    for (const platform::DirEntry& e : *entries) {
      if (e.isDir || base::hasPrefix(e.name, ".") || base::hasSuffix(base::toLower(e.name), ".tmp")) continue;
      const std::string path = base::joinPath({dir, e.name});
      present.insert(path);
      // The entry itself: a link is never followed to what it names.
      auto st = platform::linkStatus(path);
      if (!st) continue;
      if (!st->isRegular) {
        leaveAlone(path, "not a plain file");
        continue;
      }
      if (st->size == 0) continue;
      const Seen state{st->size, st->modTime};
      if (settled(seen_, path, state)) {
        claim(path, state.size, state.modTime);
      } else {
        now[path] = state;
      }
    }
    seen_ = std::move(now);
    std::erase_if(leftAlone_, [&](const std::string& p) { return !present.count(p); });
    if (!sleepFor(interval)) return;
  }
}

void Watcher::claim(const std::string& path, int64_t size, std::chrono::system_clock::time_point modTime) {
  // Opened before anything moves: only a plain file with a single name that no program
  // still has open for writing is taken, and a copy reads from this very file.
  auto source = platform::File::openFinished(path);
  if (!source) {
    if (base::is(source.error(), platform::kErrNotPlainFile)) {
      leaveAlone(path, source.error().message());
    } else {
      vlog::debug("watch: {} not ready: {}", base::quote(path), source.error());
    }
    return;
  }
  const vlog::JobLog log = vlog::newJobId("watch");
  // The name is claimed first, so a file an earlier helper left under the same job id stays.
  auto slot = platform::createNumbered(workDir, log.id(), ".pdf", 0600);
  if (!slot) {
    log.error("watch: claim {}: {}", base::quote(path), slot.error());
    return;
  }
  const std::string dest = slot->path();
  (void)slot->close();
  // The record comes before the document leaves the drop folder: a helper that ends at any
  // moment leaves the document either where it was (beside an empty work file, which the
  // next helper's recovery removes with its record) or in the work folder with its record,
  // to be handed on again.
  printer::ReceivedDocument j = workDocument(log, dest, size);
  if (base::Error e = printer::writeSpoolRecord(j)) {
    log.error("watch: record for {}: {}; left in the drop folder", base::quote(path), e);
    (void)platform::removePath(dest);
    return;
  }
  const auto abandon = [&] {
    printer::removeSpoolRecord(j);
    (void)platform::removePath(dest);
  };
  platform::killPoint("watch-recorded");
  if (base::Error renameErr = platform::renameFile(path, dest)) {
    if (platform::isNotExistError(renameErr)) {  // taken or removed meanwhile: not ours to copy
      log.info("watch: {} went before it was claimed", base::quote(path));
      abandon();
      return;
    }
    // Another file system: copied under a hidden name, so the work file is empty or whole.
    const std::string part = base::joinPath({workDir, "." + base::baseName(dest) + ".tmp"});
    auto out = platform::File::open(part, platform::File::Mode::kTruncate, 0600);
    auto copied = out ? out->copyFrom(*source) : base::Result<long long>(out.error());
    base::Error werr = copied ? base::Error() : copied.error();
    if (out) {
      if (auto cerr = out->close(); cerr && !werr) werr = cerr;
    }
    if (!werr) werr = platform::renameFile(part, dest);
    if (werr) {
      log.error("watch: copy to {}: {}", dest, werr);
      (void)platform::removePath(part);
      abandon();
      return;
    }
    // The dropped file goes only while it still holds exactly what was copied.
    auto after = platform::linkStatus(path);
    if (!after || after->size != *copied || after->modTime != modTime) {
      log.info("watch: {} changed while it was copied; kept, to be picked up again", base::quote(path));
    } else if (base::Error rerr = platform::removePath(path)) {
      log.error("watch: copied but could not remove {}: {} (will re-detect; check ACLs)", base::quote(path), rerr);
    }
    size = *copied;
  } else {
    // Whatever the rename moved must be the plain file that was checked, not a link put
    // in its place meanwhile; a link or pipe is only a name, and removing it loses nothing.
    auto moved = platform::File::openFinished(dest);
    if (!moved && base::is(moved.error(), platform::kErrNotPlainFile)) {
      log.error("watch: claim {}: {}; not handed on", base::quote(path), moved.error());
      abandon();
      return;
    }
  }
  (void)source->close();
  platform::killPoint("watch-claimed");
  log.info("watch: claimed {} ({} bytes, magic={}) \u2192 {}", base::quote(path), size,
           base::quote(printer::sniff(dest)), dest);
  j.bytes = size;
  if (auto changed = processWorkFile(log, std::move(j))) changed_[dest] = *changed;
}

std::optional<Watcher::Seen> Watcher::processWorkFile(const vlog::JobLog& log, printer::ReceivedDocument j) {
  // What the processor is given; a difference afterwards means the file changed meanwhile.
  auto given = platform::linkStatus(j.path);
  // The record beside the work file hands it on again after a crash, with the receipt the
  // processor keeps in it once the service answered. (A claimed or recovered file has one.)
  if (j.record.empty()) {
    if (base::Error e = printer::writeSpoolRecord(j)) {
      log.error("watch: record {}: {} (were the helper to end now, the file would wait in {})", base::quote(j.path), e,
                workDir);
    }
  }
  const auto t0 = std::chrono::steady_clock::now();
  const base::Error err = printer::runProcessor(process, j);
  const std::string took = base::durationMillis(std::chrono::steady_clock::now() - t0);
  if (err) {
    log.error("watch: job FAILED after {}: {}", took, err);
  } else {
    log.info("watch: job completed in {}", took);
  }
  // Its writer may have gone on writing into the file it still had open: then what was
  // processed was only part of it, and the processor kept the file. It is processed again,
  // whole, once it has settled, and stamped anew: its record forgets the receipt.
  auto after = platform::linkStatus(j.path);
  if (!given || !after || !after->isRegular || (after->size == given->size && after->modTime == given->modTime)) {
    printer::removeSpoolRecord(j);
    return std::nullopt;
  }
  log.info("watch: {} changed while it was processed ({} bytes now); it is processed again once settled", j.path,
           after->size);
  j.receipt.clear();
  (void)printer::writeSpoolRecord(j);
  return Seen{after->size, after->modTime};
}

void Watcher::handOnWorkFilesOfAnEarlierRun() {
  for (printer::ReceivedDocument& j : printer::recoverSpool(workDir)) {
    const vlog::JobLog log(j.id);
    log.info("watch: {} was claimed by a helper that ended before it was done; handed on again", j.path);
    const std::string path = j.path;
    if (auto changed = processWorkFile(log, std::move(j))) changed_[path] = *changed;
  }
}

void Watcher::pollChangedWorkFiles() {
  std::map<std::string, Seen> now;
  for (const auto& [path, before] : changed_) {
    auto st = platform::linkStatus(path);
    if (!st || !st->isRegular) continue;
    const Seen state{st->size, st->modTime};
    if (!settled(changed_, path, state) || !platform::File::openFinished(path)) {
      now[path] = state;  // still being written
      continue;
    }
    const vlog::JobLog log = vlog::newJobId("watch");
    log.info("watch: processing {} again, whole ({} bytes)", path, state.size);
    if (auto changedAgain = processWorkFile(log, workDocument(log, path, state.size))) now[path] = *changedAgain;
  }
  changed_ = std::move(now);
}

}  // namespace dropfolder
