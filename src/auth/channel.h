// The two service channels: `zapier` (signing key, the default) and `quira` (account token).
#pragma once

#include <string>

#include "base/result.h"

namespace auth {

using Channel = std::string;

inline const Channel kZapier = "zapier";
inline const Channel kQuira = "quira";

// Accepts the channel names and their aliases, ignoring surrounding white space and case.
base::Result<Channel> parseChannel(const std::string& text);

// QUIRA_PRINT_CHANNEL, where the account channel also needs QUIRA_ALLOW_DIRECT_QUIRA=1;
// `zapier` otherwise.
Channel preferredChannel();

}  // namespace auth
