// The program's version text: usage, `version`, every receipt record and the helper's start line.
#pragma once

namespace base {

inline constexpr const char* kVersion = "0.3.6";

}  // namespace base
