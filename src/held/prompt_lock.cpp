/*
 * Gives the prompt lock to one process at a time as a file created exclusively in the held-jobs
 * folder, holding the process id and a local timestamp. The winner gets a PromptLock owning a
 * PromptLockHolder, whose thread touches the file every refreshEvery while its content is still
 * this process's. Other callers get an unacquired lock, unless the file's modification time is
 * over 20 minutes old; then it is removed and creation tried once more. Release, whether explicit,
 * on destruction or on move-assignment, stops the thread and removes the file only if it still
 * holds this process's line.
 */
#include "held/prompt_lock.h"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/paths.h"
#include "held/store.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "textio/timefmt.h"

namespace held {

namespace {

constexpr unsigned kDirPerm = 0700;
constexpr unsigned kFilePerm = 0600;
constexpr auto kStaleLock = std::chrono::minutes(20);
constexpr const char* kLockName = ".prompt.lock";

}  // namespace

// The lock file this process took: a thread of its own keeps the file's modification time
// fresh, so a prompt that stays open longer than the staleness limit is not broken by
// another process; release (also on destruction) stops it and deletes the file only while
// it still holds this process's content line.
class PromptLockHolder {
 public:
  PromptLockHolder(std::string path, std::string content, std::chrono::milliseconds refreshEvery)
      : path_(std::move(path)), content_(std::move(content)) {
    // The wait is under mu_, so release's setting of stopped_ ends it at once. Once the content
    // differs, because another process removed and replaced a stale lock, the thread stops
    // touching the file for good.
    refresher_ = std::thread([this, refreshEvery] {
      std::unique_lock lock(mu_);
      while (!cv_.wait_for(lock, refreshEvery, [this] { return stopped_; })) {
        if (!ours()) return;
        (void)platform::touchFile(path_);
      }
    });
  }
  ~PromptLockHolder() { release(); }
  PromptLockHolder(const PromptLockHolder&) = delete;
  PromptLockHolder& operator=(const PromptLockHolder&) = delete;

  void release() {
    {
      std::lock_guard lock(mu_);
      // stopped_ makes release run once; the destructor after an explicit release returns here.
      if (stopped_) return;
      stopped_ = true;
    }
    cv_.notify_all();
    // The join comes before the removal, so no refresh can run during or after it.
    if (refresher_.joinable()) refresher_.join();
    if (ours()) (void)platform::removePath(path_);
  }

 private:
  bool ours() const {
    auto text = platform::readFile(path_);
    return text && *text == content_;
  }

  const std::string path_;
  const std::string content_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
  std::thread refresher_;
};

PromptLock::PromptLock() = default;

PromptLock::PromptLock(std::unique_ptr<PromptLockHolder> holder)
    : acquired(holder != nullptr), holder_(std::move(holder)) {}

PromptLock::PromptLock(PromptLock&& other) noexcept
    : acquired(std::exchange(other.acquired, false)), holder_(std::move(other.holder_)) {}

PromptLock& PromptLock::operator=(PromptLock&& other) noexcept {
  if (this != &other) {
    release();
    // The source's flag is cleared and its holder taken, so only this object will release the
    // file.
    acquired = std::exchange(other.acquired, false);
    holder_ = std::move(other.holder_);
  }
  return *this;
}

PromptLock::~PromptLock() { release(); }

void PromptLock::release() {
  if (holder_) holder_->release();
}

PromptLock promptLock(std::chrono::milliseconds refreshEvery) {
  const std::string dir = heldJobsDir();
  (void)platform::mkdirAll(dir, kDirPerm);
  const std::string path = base::joinPath({dir, kLockName});
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto f = platform::File::open(path, platform::File::Mode::kCreateExclusive, kFilePerm);
    if (f) {
      const std::string content =
          fmt::format("{} {}\n", platform::processId(), textio::rfc3339Local(std::chrono::system_clock::now()));
      (void)f->write(content);
      (void)f->close();
      return PromptLock(std::make_unique<PromptLockHolder>(path, content, refreshEvery));
    }
    auto st = platform::fileStatus(path);
    // A missing status, such as a file removed meanwhile, or one touched within 20 minutes ends
    // the loop. For example, a file last modified 25 minutes ago is removed and the second attempt
    // tries to create it anew.
    if (!st || std::chrono::system_clock::now() - st->modTime <= kStaleLock) break;
    (void)platform::removePath(path);
  }
  // The lock without a holder is returned after two failed attempts or an early break.
  return {};
}

}  // namespace held
