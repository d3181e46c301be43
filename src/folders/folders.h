// The program's folders: where the key, the settings, the logs, held jobs, the helper's
// spool and stamped results live, and where an installed certificate script may be. The
// platform layer answers only where the system keeps its own folders.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace folders {

// The user's home folder: HOME (USERPROFILE on Windows). Without one, or with a relative
// one, an error that says there is no home folder: nothing of the user's is ever looked
// up from the working folder.
base::Result<std::string> homeFolder();
// HOME/.quira: the signing key, the account token and the user's settings.
base::Result<std::string> userDir();
// HOME/.quira/config.json (an empty home means the current user's); the empty text when
// the current user has no home folder.
std::string userSettingsFile(const std::string& home = "");
// PROGRAMDATA/Quira/DodurOdodu/config.json (the platform's machine-wide data folder).
std::string machineSettingsFile();

// PROGRAMDATA/Quira/logs, and TEMP/Quira/logs for when that cannot be written; both may
// be shared with other users.
std::string logDir();
std::string fallbackLogDir();
// Quira/DodurOdodu/logs in the user's cache folder: the user's own, for when neither
// shared folder can be used safely; the empty text when the user has no cache folder.
std::string userLogDir();

// Held jobs: QUIRA_PENDING_DIR, else Quira/DodurOdodu/pending in the user's configuration
// folder (the temporary folder when there is none).
std::string heldJobsDir();
// The drop folder: QUIRA_FALLBACK_DIR, else PROGRAMDATA/Quira/spool/fallback.
std::string dropFolderDir();
// The print helper's spool: Quira/DodurOdodu/spool in the user's cache folder (the
// temporary folder when there is none).
std::string helperSpoolDir();

// HOME/Documents/Quira Timestamps.
base::Result<std::string> defaultOutDir();

// Where the macOS installer puts the certificate build script.
inline constexpr const char* kMacOSBuildScript =
    "/Library/Application Support/Quira/DodurOdodu/registration-pdf/build.mjs";
// The places of the certificate build script, in order: E/registration-pdf/build.mjs,
// E/../registration-pdf/build.mjs (E the executable's folder, when known), then the macOS
// install path on macOS.
std::vector<std::string> buildScriptCandidates(const std::string& exeDir);

}  // namespace folders
