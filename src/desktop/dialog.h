// One sign-in dialog: a hidden PowerShell draws the form of the given kind from three
// environment variables and prints one result line, which is read back here.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace desktop {

inline const base::Error kErrDialogFailed{"dialog failed"};

struct FormResult {
  std::string word;                 // login, forgot, create, paste, send, reset, resend, verify, cancel...
  std::vector<std::string> values;  // decoded; at least four entries
};

// Shows one dialog (login, forgot, reset, unavail, create, code, paste) and waits for it.
// A start failure or a failure status is kErrDialogFailed (wrapped with the cause).
base::Result<FormResult> winForm(const std::string& kind, const std::string& message, const std::string& email);

// The result line: trimmed, split at "|", values decoded from Base64 ("" when they do not
// decode), padded to four values.
FormResult parseDialogOutput(const std::string& out);

// The dialog script; it reads QUIRA_DLG_KIND, QUIRA_DLG_MSG and QUIRA_DLG_EMAIL and carries no
// caller text.
std::string dialogScript();

}  // namespace desktop
