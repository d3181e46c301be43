#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/output.h"

namespace cmd {

// The native key dialogs exist only on macOS; elsewhere the installer pages and
// key-dialog do that work.
int runMacKeySetup(const Args& args) {
  base::FlagSet flags = commandFlags("mac-key-setup");
  if (auto code = parseCommandFlags(flags, args)) return *code;
  (void)writeOut("mac-key-setup is macOS-only (Windows uses the installer pages / key-dialog)\n");
  return 1;
}

}  // namespace cmd
