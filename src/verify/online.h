// The --online check: whether the service has registered a digest, asked through the
// account channel's look-up by digest when an account token is at hand; without one, the
// public lookup page to open instead.
#pragma once

#include <string>

#include "quiraapi/client.h"
#include "verify/outcome.h"

namespace verify {

// `client` null: nothing is asked; the answer carries the lookup URL to open. A network
// failure, a refused token or a service error is Unreachable, never NotRegistered.
OnlineAnswer checkOnline(const quiraapi::Client* client, const std::string& sha256, const std::string& receiptID);

}  // namespace verify
