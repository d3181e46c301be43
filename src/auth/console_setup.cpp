#include "auth/console_setup.h"

#include <iostream>

#include "auth/credentials.h"
#include "auth/portal.h"
#include "base/text.h"
#include "folders/folders.h"
#include "origins/origins.h"
#include "platform/console.h"
#include "platform/shell.h"

namespace auth {

namespace {

// One line up to and including its line feed; end of input before one is an error,
// even when some characters came first.
base::Error readLine(std::istream& in, std::string& line) {
  line.clear();
  char c;
  while (in.get(c)) {
    line += c;
    if (c == '\n') return {};
  }
  return base::Error(in.bad() ? "read error" : "EOF");
}

}  // namespace

bool isInteractive() { return platform::stdinIsConsole(); }

base::Error runFirstRunSetup(std::istream& in, std::ostream& out) {
  const std::string portal = origins::portalPageURL();
  out << "Quira Print Stamp \u2014 first-run setup\n"
      << "\n"
      << "1. Create a free account (or sign in):\n"
      << "   " << portal << "\n"
      << "2. Open Security \u2192 create an rArezu- token\n"
      << "3. Paste the token below (starts with rArezu-)\n"
      << "\n";
  (void)platform::openDetached(portal);  // the address is printed above either way
  out << "Paste rArezu- signing key: " << std::flush;
  std::string line;
  if (base::Error e = readLine(in, line)) return base::wrapf(e, "read token: {}", e);
  const std::string key = base::trimSpace(line);
  if (key.empty()) return base::errorf("empty token \u2014 create one at {} then re-run: dezoz-idava setup", portal);
  if (!isSigningKey(key)) return base::Error("token should start with rArezu- (or legacy key-)");
  // Asked as the sign-in dialog asks: a key the service refuses is never saved. When the
  // service cannot be asked, the key is saved and its first stamp tells.
  const KeyCheck check = validateRArezuKey(key);
  if (check.state == "invalid") {
    return base::errorf("Quira refused this key ({}); it was not saved. Create a new one on the portal's Security tab.",
                        check.detail);
  }
  if (base::Error e = saveRArezuToken(key)) return e;
  noteKeyUse(key, false);
  out << "Signing key saved to ~/.quira/rarezu-token\n";
  return {};
}

base::Error runFirstRunSetup() { return runFirstRunSetup(std::cin, std::cout); }

base::Error ensureReady() {
  if (loadRArezuToken()) return {};
  // No key can be read or saved without a home folder; asking for one would only fail later.
  if (auto home = folders::homeFolder(); !home) {
    return base::wrapf(home.error(), "{} \u2014 set HOME (or RAREZU_TOKEN)", home.error());
  }
  if (isInteractive()) return runFirstRunSetup();
  return base::errorf("no rArezu- signing key \u2014 run: dezoz-idava setup\nPortal: {}", origins::portalPageURL());
}

}  // namespace auth
