// `setup` and `login`: save a signing key from the console; with --force, or when the
// service refused the saved key at its last use, a new one replaces it.
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "auth/console_setup.h"
#include "auth/credentials.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/output.h"
#include "origins/origins.h"
#include "platform/system.h"

namespace cmd {

namespace {

// What the user can do now: only Windows has the printer once the program is installed.
std::string readyText() {
  if (std::string_view(platform::osName()) == "windows") {
    return "Signing key saved. Print \u2192 Destination \u2192 Quira Timestamping is ready.\n";
  }
  return "Signing key saved. Stamp a PDF with: dezoz-idava stamp FILE.pdf\n"
         "To print to Quira, run the helper (dezoz-idava serve) and add its printer: dezoz-idava install-printer\n";
}

}  // namespace

int runSetup(const Args& args) {
  base::FlagSet flags = commandFlags("setup");
  bool force = false;
  flags.boolVar(&force, "force", false, "replace the saved signing key");
  if (auto code = parseCommandFlags(flags, args)) return *code;
  const bool refused = auth::keyRefusedAtLastUse();
  if (auth::loadRArezuToken() && !force && !refused) {
    return writeOut(fmt::format("Signing key already saved (rArezu-); dezoz-idava setup --force replaces it.\n"
                                "Portal: {}\n",
                                origins::portalPageURL()))
               ? 0
               : 1;
  }
  if (refused && !writeOut("Quira refused the saved signing key at its last use: paste a new one.\n")) return 1;
  if (base::Error e = auth::runFirstRunSetup()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return 1;
  }
  return writeOut(readyText()) ? 0 : 1;
}

}  // namespace cmd
