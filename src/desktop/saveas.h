// The Save As prompt: a clean file name from the job's title, a starting folder, and the
// standard Windows save dialog drawn by a hidden PowerShell.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "vlog/vlog.h"

namespace desktop {

// The remembered folder and the default output folder, owned by the settings and the stamp
// job; the caller passes them in.
struct SavePlaces {
  std::function<std::string()> lastSaveDir;
  std::function<void(const std::string&)> setLastSaveDir;
  std::function<base::Result<std::string>()> defaultOutDir;
};

struct SaveChoice {
  std::string path;  // empty: the dialog was unavailable (goOn) or the user cancelled (!goOn)
  bool goOn = true;
};

SaveChoice askSaveTarget(const vlog::JobLog& job, const std::string& title, const std::string& outDir,
                         const SavePlaces& places);

std::string saveNameFromTitle(const std::string& title, std::chrono::system_clock::time_point now);
std::string saveStartDir(const std::string& preferred, const SavePlaces& places);
std::string ensurePDFExt(const std::string& path);

// The chosen path, nothing when the user cancelled, or an error when no answer came.
base::Result<std::optional<std::string>> nativeSaveDialog(const std::string& defaultName, const std::string& dir);
// The dialog script; it reads its inputs from QUIRA_SAVE_NAME and QUIRA_SAVE_DIR only.
std::string saveDialogScript();
// Reads the dialog's standard output.
base::Result<std::optional<std::string>> parseSaveDialogOutput(const std::string& out);

}  // namespace desktop
