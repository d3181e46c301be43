#include "job/leftovers.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "job/job.h"
#include "job/names.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/interrupt.h"
#include "platform/system.h"

namespace job {

namespace {

constexpr std::string_view kMarkerTail = ".stamping";
// A result's hidden temporary file (".NAME.RANDOM.tmp") is written without pause and renamed
// at once; one untouched this long belongs to a run that died.
constexpr auto kDeadTempAge = std::chrono::minutes(10);
// Settling one copy writes a certificate at most: a marker held longer belongs to a live run.
constexpr auto kMarkerWait = std::chrono::seconds(10);

bool deadTemporary(const std::string& folder, const std::string& name) {
  if (!base::hasPrefix(name, ".") || !base::hasSuffix(name, ".tmp")) return false;
  auto info = platform::linkStatus(base::joinPath({folder, name}));
  return info && info->isRegular && std::chrono::system_clock::now() - info->modTime > kDeadTempAge;
}

std::string markerName(const std::string& copyName) { return "." + copyName + std::string(kMarkerTail); }

// The receipt record in the folder that names this copy, with its path.
std::optional<ReceiptInHand> recordNaming(const std::string& folder, const std::string& copyName) {
  auto entries = platform::readDir(folder);
  if (!entries) return std::nullopt;
  for (const platform::DirEntry& e : *entries) {
    if (e.isDir || !base::hasSuffix(e.name, kRecordExt)) continue;
    const std::string path = base::joinPath({folder, e.name});
    auto text = platform::readFile(path);
    if (!text) continue;
    auto record = parseReceipt(*text);
    if (!record || record->originalFile != copyName) continue;
    const std::string stem = e.name.substr(0, e.name.size() - std::string_view(kRecordExt).size());
    return ReceiptInHand{*record, folder, base::joinPath({folder, copyName}), path, stem};
  }
  return std::nullopt;
}

}  // namespace

CopyMarker::CopyMarker(const std::string& folder, const std::string& copyName) {
  const std::string name = markerName(copyName);
  if (name.size() > platform::kMaxNameBytes) return;
  const std::string path = base::joinPath({folder, name});
  // Locked under a hidden name of its own first: another run settling the folder must never
  // find the marker of a live run before it is locked, or it would take the copy for a
  // dead run's. (A run killed in between leaves a temporary file, which goes as such.)
  const std::string unnamed = fmt::format("{}.{}.tmp", path, platform::processId());
  auto lock = platform::tryLockFile(unnamed);
  if (!lock || !lock->held()) return;
  if (lock->renameTo(path)) {
    lock->removeAndRelease();
    return;
  }
  lock_ = std::move(*lock);
  platform::removeOnInterrupt(path);  // Ctrl-C removes it with the copy
}

CopyMarker::~CopyMarker() {
  if (!lock_.held()) return;
  platform::forgetOnInterrupt(lock_.path());
  lock_.removeAndRelease();
}

platform::FileLock holdMarker(const std::string& folder, const std::string& copyName) {
  const std::string name = markerName(copyName);
  if (copyName.empty() || name.size() > platform::kMaxNameBytes) return {};
  const std::string path = base::joinPath({folder, name});
  const auto giveUp = std::chrono::steady_clock::now() + kMarkerWait;
  while (platform::linkStatus(path)) {
    if (auto lock = platform::tryLockExistingFile(path); lock && lock->held()) return std::move(*lock);
    if (std::chrono::steady_clock::now() >= giveUp) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

void settleLeftovers(const std::string& folder) {
  auto entries = platform::readDir(folder);
  if (!entries) return;
  for (const platform::DirEntry& e : *entries) {
    if (!e.isDir && deadTemporary(folder, e.name)) {
      (void)platform::removePath(base::joinPath({folder, e.name}));
      continue;
    }
    if (e.isDir || !base::hasPrefix(e.name, ".") || !base::hasSuffix(e.name, kMarkerTail)) continue;
    // Not held: its run is still going, or has just ended and removed it.
    auto lock = platform::tryLockExistingFile(base::joinPath({folder, e.name}));
    if (!lock || !lock->held()) continue;
    const std::string copyName = e.name.substr(1, e.name.size() - 1 - kMarkerTail.size());
    const std::string copyPath = base::joinPath({folder, copyName});
    if (auto kept = recordNaming(folder, copyName)) {
      (void)finishHoldingMarker(*kept, copyPath);  // a certificate that still cannot be written waits for the next run
    } else {
      (void)platform::removePath(copyPath);
    }
    lock->removeAndRelease();
  }
}

}  // namespace job
