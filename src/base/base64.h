// The one rule for standard Base64 text (with padding) that the program accepts: quanta of
// four, "=" only as the final padding, line breaks ("\r", "\n") skipped anywhere, nothing
// else outside the alphabet. Decoding itself is the system's (platform/crypto.h).
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// The text without its line breaks, ready for platform::base64DecodeChecked; or the error
// "illegal base64 data at input byte N" that names the first byte breaking the rule.
Result<std::string> checkBase64(std::string_view text);

}  // namespace base
