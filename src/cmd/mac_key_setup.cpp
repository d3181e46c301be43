#include <cstdio>

#include "cmd/commands.h"

namespace cmd {

// The native key dialogs exist only on macOS; elsewhere the installer pages and
// key-dialog do that work.
int runMacKeySetup(const Args&) {
  std::printf("mac-key-setup is macOS-only (Windows uses the installer pages / key-dialog)\n");
  return 1;
}

}  // namespace cmd
