#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/env.h"
#include "platform/kill_point.h"

namespace platform {

namespace {

struct Target {
  std::string step;
  long long passing = 1;  // which passing of the step ends the process
};

// Read once: the variable belongs to the test that started the process.
const Target& target() {
  static const Target kFromEnvironment = [] {
    Target out;
    out.step = getEnv("DEZOZ_TEST_KILL_AT");
    if (const size_t hash = out.step.find('#'); hash != std::string::npos) {
      out.passing = std::atoll(out.step.c_str() + hash + 1);
      out.step.resize(hash);
    }
    return out;
  }();
  return kFromEnvironment;
}

std::atomic<long long> passed{0};

}  // namespace

void killPoint(std::string_view step) {
  const Target& t = target();
  if (t.step.empty() || step != t.step) return;
  if (++passed >= t.passing) killSelfNow();
}

}  // namespace platform
