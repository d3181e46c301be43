// Opening a file that a check reads: only a plain file, so a name that turns out to be a
// pipe or a device can never stall the check.
#pragma once

#include <string>

#include "base/result.h"
#include "platform/fs.h"

namespace verify {

// The status of `path` when it is a plain file of at most `maxBytes` (no limit when 0).
// Errors: the status error unchanged (so a missing file stays recognisable), "PATH is
// not a plain file", "PATH is larger than N bytes".
base::Result<platform::FileInfo> regularFile(const std::string& path, long long maxBytes = 0);

// regularFile, then the whole file read; a file that grows past `maxBytes` meanwhile is
// refused the same way, so memory stays bounded.
base::Result<std::string> readRegular(const std::string& path, long long maxBytes);

}  // namespace verify
