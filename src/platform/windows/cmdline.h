// A Windows command line from an argument vector, quoted so that the C runtime's parser
// (and PowerShell's) gives every argument back unchanged.
#pragma once

#include <string>
#include <vector>

namespace platform::win {

std::wstring commandLineOf(const std::vector<std::string>& argv);

}  // namespace platform::win
