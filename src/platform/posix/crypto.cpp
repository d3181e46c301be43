/*
 * Provides SHA-256, SHA-1, random bytes and Base64 through libcrypto functions that crypto() binds
 * once per process; when they cannot be bound, the program ends. Sha256 owns one digest context,
 * initialized for SHA-256 when constructed, fed by update and read out by finish.
 */
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/library.h"

namespace platform {

namespace {

// clang-format off
#define DZ_CRYPTO_FUNCTIONS(X) \
  X(EVP_MD_CTX_new) \
  X(EVP_MD_CTX_free) \
  X(EVP_DigestInit_ex) \
  X(EVP_DigestUpdate) \
  X(EVP_DigestFinal_ex) \
  X(EVP_Digest) \
  X(EVP_sha256) \
  X(EVP_sha1) \
  X(RAND_bytes) \
  X(EVP_EncodeBlock) \
  X(EVP_DecodeBlock)
// clang-format on

struct Crypto {
  DZ_CRYPTO_FUNCTIONS(DZ_LIBRARY_FIELD)
};

// Returns the error of the first listed function that cannot be bound.
base::Result<Crypto> bindCrypto() {
  Crypto crypto;
  DZ_LIBRARY_BIND_ALL(crypto, DZ_CRYPTO_FUNCTIONS, DZ_LIBRARY_CRYPTO);
  return crypto;
}

// libcrypto, opened the first time a digest, random bytes or Base64 is asked for.
const Crypto& crypto() {
  auto bound = boundOnce(bindCrypto);
  if (!bound) endForMissingLibrary(bound.error());
  return **bound;
}

}  // namespace

struct Sha256::State {
  // Members are initialized in declaration order, so c is bound before ctx calls its
  // EVP_MD_CTX_new.
  const Crypto& c = crypto();
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx{c.EVP_MD_CTX_new(), c.EVP_MD_CTX_free};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->c.EVP_DigestInit_ex(state_->ctx.get(), state_->c.EVP_sha256(), nullptr);
}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) { state_->c.EVP_DigestUpdate(state_->ctx.get(), data.data(), data.size()); }

std::string Sha256::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // len receives the digest's size, 32 bytes for SHA-256.
  state_->c.EVP_DigestFinal_ex(state_->ctx.get(), digest, &len);
  return std::string(reinterpret_cast<const char*>(digest), len);
}

std::string sha1(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  crypto().EVP_Digest(data.data(), data.size(), md, &len, crypto().EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<const char*>(md), len);
}

base::Error randomBytes(void* out, size_t n) {
  // RAND_bytes reports success only as 1; n is passed as an int.
  if (crypto().RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(n)) != 1)
    return base::Error("random source failed");
  return {};
}

std::string base64Encode(std::string_view data) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. For example, 5 bytes give 9, and resizing to the returned 8 drops the
  // NUL.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n =
      crypto().EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> base64DecodeChecked(std::string_view text) {
  // Empty text decodes to an empty string without calling libcrypto.
  if (text.empty()) return std::string();
  // Three bytes for every four characters. For example, "TWE=" makes room for 3 bytes,
  // EVP_DecodeBlock returns 3, and the one '=' brings it to 2.
  std::string out(text.size() / 4 * 3, '\0');
  const int n =
      crypto().EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // A negative count means the text is not valid Base64.
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as decoded zero bytes.
  size_t pad = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace platform
