// `setup` and `login`: save a signing key from the console.
#include <fmt/format.h>

#include <cstdio>

#include "auth/console_setup.h"
#include "auth/credentials.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/output.h"
#include "origins/origins.h"

namespace cmd {

int runSetup(const Args& args) {
  base::FlagSet flags = commandFlags("setup");
  if (auto code = parseCommandFlags(flags, args)) return *code;
  if (auth::loadRArezuToken()) {
    return writeOut(fmt::format("Signing key already saved (rArezu-).\nPortal: {}\n", origins::portalPageURL())) ? 0
                                                                                                                 : 1;
  }
  if (base::Error e = auth::runFirstRunSetup()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return 1;
  }
  return writeOut("Signing key saved. Print \u2192 Destination \u2192 Quira Timestamping is ready.\n") ? 0 : 1;
}

}  // namespace cmd
