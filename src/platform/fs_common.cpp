#include "platform/fs.h"

namespace platform {

base::Result<std::string> readFile(const std::string& path) {
  auto f = File::open(path, File::Mode::Read);
  if (!f) return f.error();
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = f->read(buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

}  // namespace platform
