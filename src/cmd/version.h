#pragma once

namespace cmd {

inline constexpr const char* kVersion = "0.3.6";

}  // namespace cmd
