// Results come back in submission order whatever order the workers finish in, never more
// than the window at once, and without workers on the submitting thread.
#include "base/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

TEST(OrderedPool, SubmissionOrderWhateverTheFinishingOrder) {
  std::promise<void> secondDone;
  std::shared_future<void> second = secondDone.get_future().share();
  std::vector<int> seen;
  base::OrderedPool<int> pool(2, 4, [&](int v) { seen.push_back(v); });
  pool.submit([second] {
    second.wait();  // finishes only after the next task has
    return 0;
  });
  pool.submit([&secondDone] {
    secondDone.set_value();
    return 1;
  });
  for (int i = 2; i < 50; ++i) pool.submit([i] { return i; });
  pool.drain();
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
}

TEST(OrderedPool, NeverMoreThanTheWindowInFlight) {
  std::atomic<int> inFlight{0}, most{0};
  int handed = 0;
  {
    base::OrderedPool<int> pool(3, 5, [&](int) {
      --inFlight;
      ++handed;
    });
    for (int i = 0; i < 200; ++i) {
      pool.submit([&] {
        const int now = ++inFlight;
        for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
        }
        return 0;
      });
    }
    pool.drain();
  }
  EXPECT_EQ(handed, 200);
  EXPECT_LE(most.load(), 5);
}

TEST(OrderedPool, OneWorkerRunsEachTaskOnTheCallersThread) {
  const auto caller = std::this_thread::get_id();
  std::vector<int> seen;
  base::OrderedPool<int> pool(1, 4, [&](int v) { seen.push_back(v); });
  pool.submit([&] {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    return 7;
  });
  EXPECT_EQ(seen, std::vector<int>{7});  // handed over before submit returns
}

}  // namespace
