#include "platform/process.h"

#include <string>

namespace platform {

base::Error exitStatusError(int exitCode) {
  if (exitCode == 0) return {};
  if (exitCode < 0) return base::Error("ended by a signal");
  return base::Error("exit status " + std::to_string(exitCode));
}

}  // namespace platform
