#include "hash/hash.h"

#include <vector>

#include "platform/crypto.h"
#include "platform/fs.h"

namespace hash {

base::Result<std::string> FileSHA256(const std::string& path, const Progress& onRead) {
  auto file = platform::File::open(path, platform::File::Mode::Read);
  if (!file) return file.error();
  platform::Sha256 sha;
  // Large reads keep the system-call count low; the buffer stays on the heap, off the stack.
  std::vector<char> buf(1 << 20);
  long long done = 0;
  for (;;) {
    auto n = file->read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) break;
    sha.update(std::string_view(buf.data(), *n));
    done += static_cast<long long>(*n);
    if (onRead) onRead(done);
  }
  return platform::hexLower(sha.finish());
}

std::string TextSHA256(std::string_view text) {
  platform::Sha256 sha;
  sha.update(text);
  return platform::hexLower(sha.finish());
}

}  // namespace hash
