// Getting a signing key at a console: open the customer portal page, ask for the key to
// be pasted, save it. No portal API call is made; only the key's prefix is checked.
#pragma once

#include <istream>
#include <ostream>

#include "base/error.h"

namespace auth {

// Prints the steps, opens the portal page, reads one pasted line and saves it.
base::Error runFirstRunSetup(std::istream& in, std::ostream& out);
base::Error runFirstRunSetup();

// No error when a signing key loads, or when the console set-up just saved one; without a
// console, the two-line hint to run setup.
base::Error ensureReady();

// Yes when standard input is a console.
bool isInteractive();

}  // namespace auth
