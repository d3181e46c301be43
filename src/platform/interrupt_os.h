// What platform/interrupt.h needs from each system; only the platform's own files use it.
#pragma once

namespace platform::interrupt_os {

// Routes the system's interrupts to onInterrupt.
void install();
// Called on an interrupt (in a signal handler on POSIX: only async-signal-safe calls).
void onInterrupt();
void removeNow(const char* path);
void writeErrNow(const char* text);
[[noreturn]] void exitNow(int code);

}  // namespace platform::interrupt_os
