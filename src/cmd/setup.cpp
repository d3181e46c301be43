// `setup` and `login`: save a signing key from the console.
#include <cstdio>

#include "auth/console_setup.h"
#include "auth/credentials.h"
#include "cmd/commands.h"
#include "origins/origins.h"

namespace cmd {

int runSetup(const Args&) {
  if (auth::loadRArezuToken()) {
    std::printf("Signing key already saved (rArezu-).\nPortal: %s\n", origins::portalPageURL().c_str());
    return 0;
  }
  if (base::Error e = auth::runFirstRunSetup()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return 1;
  }
  std::printf("Signing key saved. Print \u2192 Destination \u2192 Quira Timestamping is ready.\n");
  return 0;
}

}  // namespace cmd
