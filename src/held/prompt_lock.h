// The per-user sign-in prompt lock (.prompt.lock in the held-jobs folder), shared by every
// process of the user so that one sign-in prompt is open at a time. A lock older than 20
// minutes is stale and is broken. While held, its modification time is refreshed every
// refreshEvery, so only a lock whose holder died goes stale.
#pragma once

#include <chrono>
#include <memory>

namespace held {

inline constexpr std::chrono::milliseconds kPromptLockRefresh = std::chrono::minutes(1);

class PromptLockHolder;

// Owns the lock when `acquired`; move-only, and released when it goes out of scope or is
// assigned another lock.
class PromptLock {
 public:
  PromptLock();  // not acquired
  explicit PromptLock(std::unique_ptr<PromptLockHolder> holder);
  PromptLock(PromptLock&& other) noexcept;
  PromptLock& operator=(PromptLock&& other) noexcept;
  ~PromptLock();

  // Stops the refresh and deletes the lock when acquired and the file is still this lock's
  // (not one another process took after breaking it); does nothing otherwise.
  void release();

  bool acquired = false;  // whether this object holds the lock; read, never set, by callers

 private:
  std::unique_ptr<PromptLockHolder> holder_;
};

// Takes the lock when it is free or stale; otherwise the answer is not acquired.
PromptLock promptLock(std::chrono::milliseconds refreshEvery = kPromptLockRefresh);

}  // namespace held
