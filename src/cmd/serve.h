// The print helper's command: the folders the printer and the drop-folder watcher use, and
// what the helper logs at start.
#pragma once

#include <string>

namespace cmd {

// The drop folder: QUIRA_FALLBACK_DIR, else ProgramData/Quira/spool/fallback.
std::string dropFolderDir();
// LOCALCACHE/Quira/DodurOdodu/spool (the temporary folder when there is no cache folder).
std::string userWorkDir();
// Yes when the machine-wide Debug value (reg.exe query) is 1.
bool debugFromRegistry();
// One log line: the preferred channel and whether each credential loads.
void logAuthState();

}  // namespace cmd
