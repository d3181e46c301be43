#include "hash/hash.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "platform/fs.h"

namespace hash {

base::Result<std::string> FileSHA256(const std::string& path) {
  auto file = platform::File::open(path, platform::File::Mode::Read);
  if (!file) return file.error();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return base::Error("sha256: init failed");
  // Large reads keep the system-call count low; the buffer stays on the heap, off the stack.
  std::vector<char> buf(1 << 20);
  for (;;) {
    auto n = file->read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), *n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

}  // namespace hash
