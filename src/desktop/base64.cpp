#include "desktop/base64.h"

#include "platform/crypto.h"

namespace desktop {

std::string base64Encode(std::string_view data) { return platform::base64Encode(data); }

std::optional<std::string> base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') clean += c;
  }
  if (clean.size() % 4 != 0) return std::nullopt;
  bool padded = false;
  for (size_t i = 0; i < clean.size(); ++i) {
    const char c = clean[i];
    const bool alpha =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      if (i + 2 < clean.size()) return std::nullopt;  // padding only in the last two places
      padded = true;
    } else if (!alpha || padded) {
      return std::nullopt;
    }
  }
  return platform::base64DecodeChecked(clean);
}

}  // namespace desktop
