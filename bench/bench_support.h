// Small pieces the benchmarks share: the best of several timed runs, and random content
// that no compressor or cache can shortcut.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

// The shortest wall time of `runs` calls of f, in seconds.
template <class F>
double bestSeconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// Overwrites `block` with pseudo-random bytes from `rng`.
inline void fillRandom(std::string& block, std::mt19937_64& rng) {
  size_t k = 0;
  for (; k + 8 <= block.size(); k += 8) {
    const unsigned long long v = rng();
    std::memcpy(&block[k], &v, 8);
  }
  for (; k < block.size(); ++k) block[k] = static_cast<char>(rng());
}

}  // namespace benchsupport
