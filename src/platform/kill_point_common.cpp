#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/env.h"
#include "platform/interrupt_os.h"
#include "platform/kill_point.h"

namespace platform {

namespace {

struct Target {
  std::string step;
  long long passing = 1;  // which passing of the step ends the process
};

Target fromEnvironment(const char* name) {
  Target out;
  out.step = getEnv(name);
  if (const size_t hash = out.step.find('#'); hash != std::string::npos) {
    out.passing = std::atoll(out.step.c_str() + hash + 1);
    out.step.resize(hash);
  }
  return out;
}

// Read once: the variables belong to the test that started the process.
const Target& killTarget() {
  static const Target kTarget = fromEnvironment("DEZOZ_TEST_KILL_AT");
  return kTarget;
}
const Target& interruptTarget() {
  static const Target kTarget = fromEnvironment("DEZOZ_TEST_INTERRUPT_AT");
  return kTarget;
}

std::atomic<long long> killPassed{0};
std::atomic<long long> interruptPassed{0};

}  // namespace

void killPoint(std::string_view step) {
  if (const Target& t = killTarget(); !t.step.empty() && step == t.step && ++killPassed >= t.passing) killSelfNow();
  // What the system's Ctrl-C handler does, at this very step.
  if (const Target& t = interruptTarget(); !t.step.empty() && step == t.step && ++interruptPassed == t.passing) {
    interrupt_os::onInterrupt();
  }
}

}  // namespace platform
