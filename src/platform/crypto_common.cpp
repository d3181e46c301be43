/*
 * Hex-encodes bytes as two lower-case digits each, high nibble first: byte 0xA7 becomes "a7".
 */
#include "platform/crypto.h"

namespace platform {

std::string hexLower(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace platform
