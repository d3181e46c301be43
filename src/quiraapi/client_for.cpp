/*
 * Builds a Client for one channel, loading only that channel's credential and returning the
 * loader's error unchanged when it fails.
 */
#include "quiraapi/client_for.h"

#include "auth/credentials.h"

namespace quiraapi {

base::Result<Client> clientFor(const auth::Channel& channel) {
  Client c;
  c.channel = channel;
  if (channel == auth::kZapier) {
    auto key = auth::loadRArezuToken();
    if (!key) return key.error();
    c.rArezuToken = *key;
    return c;
  }
  auto jwt = auth::loadQuiraJwt();
  if (!jwt) return jwt.error();
  c.quiraToken = *jwt;
  return c;
}

}  // namespace quiraapi
