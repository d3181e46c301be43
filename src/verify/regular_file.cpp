#include "verify/regular_file.h"

#include "base/gofmt.h"

namespace verify {

base::Result<platform::FileInfo> regularFile(const std::string& path, long long maxBytes) {
  auto info = platform::fileStatus(path);
  if (!info) return info.error();
  if (!info->isRegular) return base::errorf("{} is not a plain file", base::quote(path));
  if (maxBytes > 0 && info->size > maxBytes) return base::errorf("{} is larger than {} bytes", base::quote(path), maxBytes);
  return info;
}

base::Result<platform::File> openRegular(const std::string& path, long long maxBytes) {
  if (auto info = regularFile(path, maxBytes); !info) return info.error();
  return platform::File::open(path, platform::File::Mode::Read);
}

}  // namespace verify
