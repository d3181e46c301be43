// Waiting in tests for what happens on another thread or in another process: follow its
// progress, never a fixed sleep. The bound is generous because a loaded machine (parallel
// builds, sanitizers) can be slow; it exists so a hang fails the test instead of the suite.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::seconds kPatience{60};

// Polls `done` until it holds or `bound` has passed; returns whether it holds.
template <class Done>
bool waitUntil(Done&& done, std::chrono::milliseconds bound = kPatience) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace testsupport
