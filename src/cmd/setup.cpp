// `setup` and `login`: save a signing key from the console; with --force, or when the
// service refused the saved key at its last use, a new one replaces it.
#include <cstdio>
#include <string>
#include <string_view>

#include "auth/console_setup.h"
#include "auth/credentials.h"
#include "base/flags.h"
#include "base/quote.h"
#include "cmd/commands.h"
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
  base::FlagSet flags("setup", base::FlagSet::OnError::kReturn);
  bool force = false;
  flags.boolVar(&force, "force", false, "replace the saved signing key");
  if (const auto outcome = flags.parse(args); outcome != base::FlagSet::Outcome::kOk) {
    return outcome == base::FlagSet::Outcome::kHelp ? 0 : 2;
  }
  if (!flags.args().empty()) {
    std::fprintf(stderr, "setup: unexpected argument %s\n", base::quote(flags.args().front()).c_str());
    return 2;
  }
  const bool refused = auth::keyRefusedAtLastUse();
  if (auth::loadRArezuToken() && !force && !refused) {
    std::printf("Signing key already saved (rArezu-); dezoz-idava setup --force replaces it.\nPortal: %s\n",
                origins::portalPageURL().c_str());
    return 0;
  }
  if (refused) std::printf("Quira refused the saved signing key at its last use: paste a new one.\n");
  if (base::Error e = auth::runFirstRunSetup()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return 1;
  }
  std::printf("%s", readyText().c_str());
  return 0;
}

}  // namespace cmd
