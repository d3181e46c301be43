// The service client for a channel, with the credential the user saved for it.
#pragma once

#include "auth/channel.h"
#include "base/result.h"
#include "quiraapi/client.h"

namespace quiraapi {

// The signing key on the key channel, the account token on any other. Never another
// channel than the one asked for: callers that fall back decide so themselves. The error is
// the credential's own (which file or variable is missing).
base::Result<Client> clientFor(const auth::Channel& channel);

}  // namespace quiraapi
