// The print helper's command: what it logs at start.
#pragma once

#include <string>

namespace cmd {

// Yes when the machine-wide Debug value (reg.exe query) is 1.
bool debugFromRegistry();
// One log line: the preferred channel and whether each credential loads.
void logAuthState();

}  // namespace cmd
