// Where the print helper's printer listens unless told otherwise, and the address of the
// queue page it serves: one owner, so the printer, its attributes, the views of held jobs
// and the notifications name the same page.
#pragma once

#include <string>
#include <string_view>

namespace printer {

inline constexpr const char* kDefaultAddr = "127.0.0.1:8631";

inline std::string queueUrl(std::string_view addr) { return "http://" + std::string(addr) + "/queue"; }

}  // namespace printer
