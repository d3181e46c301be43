/*
 * Thin wrappers over the platform Base64 codec; decoding first runs the text through
 * base::checkBase64 and gives nothing when that check rejects it.
 */
#include "desktop/base64.h"

#include "base/base64.h"
#include "platform/crypto.h"

namespace desktop {

std::string base64Encode(std::string_view data) { return platform::base64Encode(data); }

std::optional<std::string> base64Decode(std::string_view text) {
  auto clean = base::checkBase64(text);
  if (!clean) return std::nullopt;
  return platform::base64DecodeChecked(*clean);
}

}  // namespace desktop
