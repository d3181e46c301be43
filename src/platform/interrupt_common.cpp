#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/interrupt.h"
#include "platform/interrupt_os.h"

namespace platform {

namespace {

// Fixed storage that the handler reads without allocating or locking: a slot is in use
// while its flag is set, and its path is written before the flag. A batch stamps several
// documents at once, each with a copy, its marker and a temporary file or two.
constexpr size_t kSlots = 64;
constexpr size_t kPathBytes = 4096;
struct Slot {
  std::atomic<bool> used{false};
  char path[kPathBytes];
};
std::array<Slot, kSlots> slots;
std::mutex slotsMu;  // writers only

char line[512];
std::atomic<bool> installed{false};
std::atomic<int> deferDepth{0};
std::atomic<bool> pending{false};

void copyText(char* to, size_t room, const std::string& from) {
  const size_t n = std::min(room - 1, from.size());
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace

namespace interrupt_os {

void onInterrupt() {
  if (deferDepth.load() > 0) {
    pending = true;
    return;
  }
  for (Slot& s : slots) {
    if (s.used.load()) removeNow(s.path);
  }
  writeErrNow(line);
  exitNow(kInterruptedExitCode);
}

}  // namespace interrupt_os

void exitOnInterrupt(const std::string& text) {
  copyText(line, sizeof line, text + "\n");
  if (!installed.exchange(true)) interrupt_os::install();
}

void removeOnInterrupt(const std::string& path) {
  if (path.size() >= kPathBytes) return;
  std::lock_guard lock(slotsMu);
  for (Slot& s : slots) {
    if (s.used.load()) continue;
    copyText(s.path, kPathBytes, path);
    s.used = true;
    return;
  }
}

void forgetOnInterrupt(const std::string& path) {
  std::lock_guard lock(slotsMu);
  for (Slot& s : slots) {
    if (s.used.load() && path == s.path) {
      s.used = false;
      return;
    }
  }
}

bool interruptPending() { return pending.load(); }

DeferInterrupt::DeferInterrupt() : asHandler_(true) { ++deferDepth; }

DeferInterrupt::DeferInterrupt(std::string lineAfter) : lineAfter_(std::move(lineAfter)) { ++deferDepth; }

DeferInterrupt::~DeferInterrupt() {
  if (--deferDepth > 0 || !pending.load() || dismissed_) return;
  if (asHandler_) {
    interrupt_os::onInterrupt();
    return;
  }
  interrupt_os::writeErrNow((lineAfter_ + "\n").c_str());
  interrupt_os::exitNow(kInterruptedExitCode);
}

}  // namespace platform
