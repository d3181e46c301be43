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

// A signing key as the portal hands it out: "rArezu-" or the older "key-".
bool isSigningKey(const std::string& t);

// The only form in which a key is shown or logged: first 7 bytes, "...", last 4 bytes;
// "***" for 12 bytes or fewer.
std::string maskKey(const std::string& key);

}  // namespace auth
