/*
 * Installs one handler for SIGINT and SIGTERM, and offers helpers that call only unlink, a raw
 * write to standard error and _exit.
 */
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/interrupt_os.h"

namespace platform::interrupt_os {

namespace {

void handle(int) { onInterrupt(); }

}  // namespace

void install() {
  struct sigaction sa {};
  sa.sa_handler = handle;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes system calls the signal interrupted instead of failing them with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void removeNow(const char* path) { ::unlink(path); }

void writeErrNow(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void exitNow(int code) { ::_exit(code); }

}  // namespace platform::interrupt_os
