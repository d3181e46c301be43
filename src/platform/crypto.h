// Digests, random bytes and Base64 from the system's cryptography: OpenSSL's libcrypto on
// POSIX, CNG (BCrypt) and CryptoAPI's Base64 on Windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace platform {

// SHA-256 over data fed in pieces, so a document is never held whole.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view data);
  // The 32-byte digest; the object is spent afterwards.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The 20-byte SHA-1 digest of the data.
std::string sha1(std::string_view data);

// Bytes from the system's cryptographic random source.
base::Error randomBytes(void* out, size_t n);

// Standard Base64 with padding, no line breaks.
std::string base64Encode(std::string_view data);
// Decodes Base64 text that the caller has already checked: alphabet characters in quanta
// of four, "=" only as final padding, no line breaks. Nothing on a failure.
std::optional<std::string> base64DecodeChecked(std::string_view text);

// Lower-case hexadecimal of bytes.
std::string hexLower(std::string_view bytes);

}  // namespace platform
