// Standard Base64 (with padding) of UTF-8 texts, as the PowerShell scripts exchange them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

std::string base64Encode(std::string_view data);
// Line feeds and carriage returns are ignored; any other character outside the alphabet,
// or missing padding, gives nothing.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace desktop
