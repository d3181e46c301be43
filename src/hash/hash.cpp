#include "hash/hash.h"

#include <memory>

#include "platform/crypto.h"
#include "platform/fs.h"

namespace hash {

base::Result<std::string> fileSha256(const std::string& path, const Progress& onRead) {
  auto file = platform::File::open(path, platform::File::Mode::kRead);
  if (!file) return file.error();
  platform::Sha256 sha;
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
    sha.update(std::string_view(buf.get(), *n));
    done += static_cast<long long>(*n);
    if (onRead) onRead(done);
  }
  return platform::hexLower(sha.finish());
}

std::string textSha256(std::string_view text) {
  platform::Sha256 sha;
  sha.update(text);
  return platform::hexLower(sha.finish());
}

}  // namespace hash
