// A test-only way to stop the program at a named step of its work. When the variable
// DEZOZ_TEST_KILL_AT names a step ("STEP", or "STEP#N" for its N-th passing in this process),
// the process ends at that step at once, as kill -9 ends it: no clean-up, no flush, no exit
// handler. DEZOZ_TEST_INTERRUPT_AT, of the same form, makes a Ctrl-C arrive there instead
// (platform/interrupt.h). Fault-injection tests use them to reach each step of a job
// exactly; users never set them, and without them a kill point costs two comparisons.
#pragma once

#include <string_view>

namespace platform {

void killPoint(std::string_view step);

// Ends the process at once, as kill -9 does.
[[noreturn]] void killSelfNow();

}  // namespace platform
