// Commands whose work this build does not contain yet. Each answers one clear line on
// standard error and exit code 1, so a script never mistakes them for success.
#include <cstdio>

#include "cmd/commands.h"

namespace cmd {

namespace {

int notBuilt(const char* command) {
  std::fprintf(stderr, "dezoz-idava: %s is not available in this build yet\n", command);
  return 1;
}

}  // namespace

int runMenubar(const Args&) { return notBuilt("menubar"); }
int runInstallerAccount(const Args&) { return notBuilt("installer-account"); }
int runValidateKey(const Args&) { return notBuilt("validate-key"); }
int runInstallPrinter(const Args&) { return notBuilt("install-printer"); }
int runInstallMacOS(const Args&) { return notBuilt("install-macos"); }

}  // namespace cmd
