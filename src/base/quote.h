// The printing conventions of the program's texts: %q quoting, durations, booleans and
// lists, exactly as users and scripts read them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// %q of a text: double-quoted, with escapes; printable Unicode kept.
std::string quote(std::string_view s);

// A duration with its units: "0s", "842ms", "1.5s", "2m3.25s", "1h0m0s".
std::string duration(std::chrono::nanoseconds d);
// The same after rounding to whole milliseconds.
std::string durationMillis(std::chrono::nanoseconds d);

// %v of a boolean.
inline const char* boolText(bool b) { return b ? "true" : "false"; }

// %v of a list of texts: "[a b c]".
std::string listText(const std::vector<std::string>& items);

}  // namespace base
