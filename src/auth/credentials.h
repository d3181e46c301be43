// The two credentials, kept in the per-user folder ~/.quira: the signing key (rarezu-token,
// or RAREZU_TOKEN) and the account token (auth.properties, written by other software).
#pragma once

#include <string>

#include "base/error.h"
#include "base/result.h"

namespace auth {

// The stamp function's answer when neither credential can be loaded; callers recognise it
// through any wrapping and hold the job instead of failing it.
inline const base::Error kErrNoSigningKey{"no Quira signing key is set up"};

base::Result<std::string> loadRArezuToken();
base::Result<std::string> loadQuiraJwt();
// Writes the key (trimmed, "rArezu-" or legacy "key-") and a line feed, owner-only, to a
// temporary file beside the key file that then replaces it: a reader never sees a partly
// written key, and a failed write (a full disk) leaves the old key whole.
base::Error saveRArezuToken(const std::string& key);

// What the service said of a signing key the last time it was used, kept beside the key
// file as the key's digest ("rarezu-token.refused"), so that setup offers to replace a
// refused key and the status views say so. A key saved later is never taken for refused.
// Errors are not reported: the mark is a hint, never a reason to fail a stamp.
void noteKeyUse(const std::string& key, bool refused);
// Yes when the signing key that loads now was refused at its last use.
bool keyRefusedAtLastUse();

// A signing key as the portal hands it out: "rArezu-" or the older "key-".
bool isSigningKey(const std::string& t);

// The only form in which a key is shown or logged: first 7 bytes, "...", last 4 bytes;
// "***" for 12 bytes or fewer.
std::string maskKey(const std::string& key);

}  // namespace auth
