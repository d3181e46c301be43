/*
 * Guards each read a check makes: a status check first refuses anything but a plain file within
 * the size limit, then the read itself counts the size again as bytes arrive.
 */
#include "verify/regular_file.h"

#include "base/quote.h"

namespace verify {

base::Result<platform::FileInfo> regularFile(const std::string& path, long long maxBytes) {
  auto info = platform::fileStatus(path);
  if (!info) return info.error();
  if (!info->isRegular) return base::errorf("{} is not a plain file", base::quote(path));
  if (maxBytes > 0 && info->size > maxBytes)
    return base::errorf("{} is larger than {} bytes", base::quote(path), maxBytes);
  return info;
}

base::Result<std::string> readRegular(const std::string& path, long long maxBytes) {
  auto info = regularFile(path, maxBytes);
  if (!info) return info.error();
  auto file = platform::File::open(path, platform::File::Mode::kRead);
  if (!file) return file.error();
  std::string bytes;
  // The size from the status only presizes the buffer; the file may have changed since.
  bytes.reserve(static_cast<size_t>(info->size));
  char buf[65536];
  for (;;) {
    auto n = file->read(buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) return bytes;
    bytes.append(buf, *n);
    // Checked after each 64 KiB chunk, so a file that grew is refused at most one chunk past the
    // limit.
    if (static_cast<long long>(bytes.size()) > maxBytes) {
      return base::errorf("{} is larger than {} bytes", base::quote(path), maxBytes);
    }
  }
}

}  // namespace verify
