/*
 * Maps a child's exit code onto an error: none for 0, a signal message when the code is negative,
 * otherwise the status number.
 */
#include <string>

#include "platform/process.h"

namespace platform {

base::Error exitStatusError(int exitCode) {
  if (exitCode == 0) return {};
  if (exitCode < 0) return base::Error("ended by a signal");
  return base::Error("exit status " + std::to_string(exitCode));
}

}  // namespace platform
