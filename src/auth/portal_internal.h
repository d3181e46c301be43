// Pieces shared by the portal client's files.
#pragma once

#include <string>

namespace auth {

// A signing key as the portal hands it out: "rArezu-" or the older "key-".
bool isSigningKey(const std::string& t);

}  // namespace auth
