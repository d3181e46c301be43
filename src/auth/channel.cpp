/*
 * Turns free text and the environment into one of the two channel constants; preferredChannel goes
 * through parseChannel, so both accept the same aliases.
 */
#include "auth/channel.h"

#include "base/quote.h"
#include "base/text.h"
#include "platform/env.h"

namespace auth {

base::Result<Channel> parseChannel(const std::string& text) {
  const std::string v = base::toLower(base::trimSpace(text));
  for (const char* alias : {"", "zapier", "zap", "edge", "billed", "default"}) {
    if (v == alias) return kZapier;
  }
  for (const char* alias : {"quira", "rurezovir", "direct", "mcp"}) {
    if (v == alias) return kQuira;
  }
  return base::errorf("unknown channel {} (want zapier or quira)", base::quote(text));
}

Channel preferredChannel() {
  const std::string v = base::toLower(base::trimSpace(platform::getEnv("QUIRA_PRINT_CHANNEL")));
  if (v.empty()) return kZapier;
  auto ch = parseChannel(v);
  if (!ch || *ch == kZapier) return kZapier;
  // A recognised non-zapier value falls back to zapier unless the opt-in variable is exactly "1";
  // an unknown value gives zapier too.
  return platform::getEnv("QUIRA_ALLOW_DIRECT_QUIRA") == "1" ? kQuira : kZapier;
}

}  // namespace auth
