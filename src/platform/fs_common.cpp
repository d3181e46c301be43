#include "platform/fs.h"

namespace platform {

base::Result<std::string> readFile(const std::string& path) {
  auto f = File::open(path, File::Mode::Read);
  if (!f) return f.error();
  std::string out;
  // Reserve the whole size up front: large documents are read into memory once.
  if (auto st = fileStatus(path); st && st->size > 0) out.reserve(static_cast<size_t>(st->size));
  char buf[1 << 16];
  for (;;) {
    auto n = f->read(buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

}  // namespace platform
