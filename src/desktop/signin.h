// The sign-in flows: log in (with an optional one-time code), create an account confirmed by
// an e-mailed code, reset a forgotten password, or paste a key minted on the portal's page.
// Every flow is a bounded loop of dialogs; the logic lives here, the dialogs only draw.
#pragma once

#include <string>

#include "auth/portal.h"

namespace desktop {

// Shows the sign-in dialogs until a key is saved (yes) or the user gives up (no).
bool acquireKeyInteractive(const std::string& openingMessage);

struct FlowKey {
  std::string key;      // empty: no key
  std::string message;  // for the next login dialog (forgot flow only); may be empty
};
FlowKey winCreateFlow(const auth::Capabilities& caps, const std::string& emailPrefill);
FlowKey winForgotFlow(const auth::Capabilities& caps, const std::string& emailPrefill);
bool pasteFlow();

// "Quira Print Stamp - HOST (PLATFORM)": the label of every key these flows mint.
std::string tokenName();
// First byte, "***", and the part from the last "@"; "***" alone without a usable "@".
std::string maskEmail(const std::string& email);

}  // namespace desktop
