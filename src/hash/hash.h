// The document digest, streamed so memory use does not grow with the document.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hash {

// Told the number of bytes digested so far after each read.
using Progress = std::function<void(long long done)>;

// SHA-256 of the file as 64 lower-case hexadecimal characters; open and read errors
// are returned unchanged.
base::Result<std::string> fileSha256(const std::string& path, const Progress& onRead = {});

// SHA-256 of a text, as 64 lower-case hexadecimal characters.
std::string textSha256(std::string_view text);

}  // namespace hash
