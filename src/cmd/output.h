// Writing a command's output to standard output.
#pragma once

#include <string>

namespace cmd {

// Writes and flushes `text`; on failure says "write standard output failed" on standard
// error and returns false, so a command can end with a failure code.
bool writeOut(const std::string& text);

}  // namespace cmd
