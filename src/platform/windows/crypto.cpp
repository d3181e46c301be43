/*
 * Wraps Windows CNG hashing and random bytes, and CryptoAPI Base64, behind the platform crypto
 * interface. Both hashers create a hash object from a provider opened once per algorithm under a
 * mutex, feed it in chunks and then finish it, which also destroys the object. Sha256 keeps its
 * handle in State, so update calls accumulate until finish.
 */
#include "platform/crypto.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <mutex>

namespace platform {

namespace {

// One provider per algorithm for the life of the process; hash objects are made from it.
BCRYPT_ALG_HANDLE provider(const wchar_t* algorithm) {
  static std::mutex mu;
  static BCRYPT_ALG_HANDLE sha256 = nullptr, sha1 = nullptr;
  std::lock_guard lock(mu);
  // Any algorithm other than SHA-256 shares the SHA-1 slot.
  BCRYPT_ALG_HANDLE& h = wcscmp(algorithm, BCRYPT_SHA256_ALGORITHM) == 0 ? sha256 : sha1;
  if (!h) BCryptOpenAlgorithmProvider(&h, algorithm, nullptr, 0);
  return h;
}

void hashData(BCRYPT_HASH_HANDLE h, std::string_view data) {
  while (!data.empty()) {
    // The length parameter is a 32-bit ULONG, so large inputs go in pieces of at most 2^30 bytes;
    // 3 GiB takes three calls.
    const ULONG n = data.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(data.size());
    BCryptHashData(h, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), n, 0);
    data.remove_prefix(n);
  }
}

std::string finishHash(BCRYPT_HASH_HANDLE h, ULONG size) {
  std::string out(size, '\0');
  BCryptFinishHash(h, reinterpret_cast<PUCHAR>(out.data()), size, 0);
  BCryptDestroyHash(h);
  return out;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  BCryptCreateHash(provider(BCRYPT_SHA256_ALGORITHM), &state_->hash, nullptr, 0, nullptr, 0, 0);
}

Sha256::~Sha256() {
  if (state_->hash) BCryptDestroyHash(state_->hash);
}

void Sha256::update(std::string_view data) { hashData(state_->hash, data); }

std::string Sha256::finish() {
  BCRYPT_HASH_HANDLE h = state_->hash;
  // Cleared before finishing so the destructor does not destroy a handle that finishHash has
  // already released.
  state_->hash = nullptr;
  return finishHash(h, 32);
}

std::string sha1(std::string_view data) {
  BCRYPT_HASH_HANDLE h = nullptr;
  BCryptCreateHash(provider(BCRYPT_SHA1_ALGORITHM), &h, nullptr, 0, nullptr, 0, 0);
  hashData(h, data);
  return finishHash(h, 20);
}

base::Error randomBytes(void* out, size_t n) {
  if (!BCRYPT_SUCCESS(
          BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return base::Error("random source failed");
  }
  return {};
}

std::string base64Encode(std::string_view data) {
  if (data.empty()) return "";
  const auto* bytes = reinterpret_cast<const BYTE*>(data.data());
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD n = 0;
  // The first call only reports the length needed; the second writes the text and sets n to the
  // amount written, and resize drops the rest.
  CryptBinaryToStringW(bytes, static_cast<DWORD>(data.size()), flags, nullptr, &n);
  std::wstring wide(n, L'\0');
  CryptBinaryToStringW(bytes, static_cast<DWORD>(data.size()), flags, wide.data(), &n);
  wide.resize(n);
  return std::string(wide.begin(), wide.end());  // the Base64 alphabet is ASCII
}

std::optional<std::string> base64DecodeChecked(std::string_view text) {
  // Empty input decodes to an empty string, not to a failure.
  if (text.empty()) return std::string();
  // Each byte widens to one wide character, so only ASCII text can decode as Base64 here.
  const std::wstring wide(text.begin(), text.end());
  DWORD n = 0;
  if (!CryptStringToBinaryW(wide.data(), static_cast<DWORD>(wide.size()), CRYPT_STRING_BASE64, nullptr, &n, nullptr,
                            nullptr)) {
    return std::nullopt;
  }
  std::string out(n, '\0');
  if (!CryptStringToBinaryW(wide.data(), static_cast<DWORD>(wide.size()), CRYPT_STRING_BASE64,
                            reinterpret_cast<BYTE*>(out.data()), &n, nullptr, nullptr)) {
    return std::nullopt;
  }
  out.resize(n);
  return out;
}

}  // namespace platform
