// The entry point's work: the print-helper rule, the command table's handlers, and a first
// word that names a document.
#pragma once

#include <string>
#include <vector>

namespace cmd {

// Yes when the running executable's name marks it as the print helper.
bool isPrintHelperExecutable();

// Runs the command named by args (args[0] is the executable path) and returns the exit code.
int dispatch(std::vector<std::string> args);

}  // namespace cmd
