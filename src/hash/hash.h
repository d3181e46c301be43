// The document digest, streamed so memory use does not grow with the document.
#pragma once

#include <string>

#include "base/result.h"

namespace hash {

// SHA-256 of the file as 64 lower-case hexadecimal characters; open and read errors
// are returned unchanged.
base::Result<std::string> FileSHA256(const std::string& path);

}  // namespace hash
