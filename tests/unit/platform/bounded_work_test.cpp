// Work on untrusted input is cut off by the processor time it uses, not by the clock: a
// request that spins is stopped, one that only waits (as on a loaded machine) is answered.
#include "platform/bounded_work.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(BoundedWorker, CutsOffProcessorTimeNotWaiting) {
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "on Windows and under a sanitizer the work runs in this process, unbounded";
#endif
  platform::BoundedWorker worker(
      [](const std::string& request) -> std::string {
        if (request == "spin") {
          for (volatile unsigned long long i = 0;; i = i + 1) {
          }
        }
        if (request == "wait") std::this_thread::sleep_for(1500ms);
        return "done " + request;
      },
      platform::WorkBounds{0, 1s});
  struct Case {
    const char* request;
    const char* outcome;
  };
  for (const Case& c : {Case{"wait", "done wait"}, Case{"spin", "took longer than 1s"}, Case{"quick", "done quick"}}) {
    auto r = worker.run(c.request);
    EXPECT_EQ(r ? *r : r.error().message(), c.outcome) << c.request;
  }
}

}  // namespace
