// The entry point's work: the command table, usage and version texts, the print-helper
// rule and the file-as-first-argument rule.
#pragma once

#include <string>
#include <vector>

namespace cmd {

// The usage text with the version in its heading.
std::string usageText();

// Yes when the running executable's name marks it as the print helper.
bool isPrintHelperExecutable();

// Runs the command named by args (args[0] is the executable path) and returns the exit code.
int dispatch(std::vector<std::string> args);

}  // namespace cmd
