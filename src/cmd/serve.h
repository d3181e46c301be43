// The print helper: the loopback printer and the drop-folder watcher sharing one job
// processor, the folders they use, and what the helper logs at start.
#pragma once

#include <string>

#include "printer/records.h"

namespace cmd {

// Turns one received document into a stamp, a held job or a failure; `outDir` may be empty
// for the default output folder.
printer::Processor makeProcessor(const std::string& outDir);

// The drop folder: QUIRA_FALLBACK_DIR, else ProgramData/Quira/spool/fallback.
std::string dropFolderDir();
// LOCALCACHE/Quira/DodurOdodu/spool (the temporary folder when there is no cache folder).
std::string userWorkDir();
// Yes when the machine-wide Debug value (reg.exe query) is 1.
bool debugFromRegistry();
// One log line: the preferred channel and whether each credential loads.
void logAuthState();

}  // namespace cmd
