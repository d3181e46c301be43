// Facts about this machine, user and process, and the well-known folders.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

// Process-wide set-up at start: a child that exits early must not kill us through a
// broken pipe.
void initProcess();

// The command line as UTF-8 texts, the executable first.
std::vector<std::string> commandLine(int argc, char** argv);

// The user's home folder (USERPROFILE on Windows, HOME on POSIX).
base::Result<std::string> homeDir();
// The machine-wide data folder: ProgramData (Windows: C:\ProgramData when unset;
// POSIX: /var/lib when unset).
std::string programDataDir();
// The system's temporary folder.
std::string tempDir();
// The per-user cache folder (LOCALAPPDATA; XDG_CACHE_HOME or HOME/.cache).
base::Result<std::string> cacheDir();
// The per-user configuration folder (APPDATA; XDG_CONFIG_HOME or HOME/.config).
base::Result<std::string> configDir();
// The account name of the current user.
base::Result<std::string> userName();
// The full path of the running executable.
base::Result<std::string> executablePath();
long processId();
base::Result<std::string> hostName();

// The platform's names in the conventional form: "windows", "linux", "darwin";
// "amd64", "arm64".
const char* osName();
const char* archName();

}  // namespace platform
