#include "hash/hash.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "platform/fs.h"

namespace hash {

namespace {

class SHA256 {
 public:
  SHA256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1;
  }
  bool ok() const { return ok_; }
  void update(const void* data, size_t n) { EVP_DigestUpdate(ctx_.get(), data, n); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest, &len);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned i = 0; i < len; ++i) {
      out += kHex[digest[i] >> 4];
      out += kHex[digest[i] & 15];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
  bool ok_ = false;
};

}  // namespace

base::Result<std::string> FileSHA256(const std::string& path, const Progress& onRead) {
  auto file = platform::File::open(path, platform::File::Mode::Read);
  if (!file) return file.error();
  SHA256 sha;
  if (!sha.ok()) return base::Error("sha256: init failed");
  // Large reads keep the system-call count low; the buffer stays on the heap, off the stack,
  // and is not zeroed: only what a read filled is used, and clearing a megabyte for each of
  // a folder's thousand small documents cost more than hashing them.
  constexpr size_t kReadSize = size_t{1} << 20;
  const auto buf = std::make_unique_for_overwrite<char[]>(kReadSize);
  long long done = 0;
  for (;;) {
    auto n = file->read(buf.get(), kReadSize);
    if (!n) return n.error();
    if (*n == 0) break;
    sha.update(buf.get(), *n);
    done += static_cast<long long>(*n);
    if (onRead) onRead(done);
  }
  return sha.hex();
}

std::string TextSHA256(std::string_view text) {
  SHA256 sha;
  sha.update(text.data(), text.size());
  return sha.hex();
}

}  // namespace hash
