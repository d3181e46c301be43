/*
 * Builds each of the program's folder and file paths by joining fixed name parts onto a base that
 * the platform layer reports: the home folder, the machine-wide data folder, or the cache,
 * configuration or temporary folder. Some functions instead take an environment override. Only the
 * functions built on homeFolder can fail; the others fall back to another base or return the empty
 * text. None of them creates or checks a folder.
 */
#include "folders/folders.h"

#include <string_view>

#include "base/paths.h"
#include "base/quote.h"
#include "platform/env.h"
#include "platform/system.h"

namespace folders {

base::Result<std::string> homeFolder() {
  auto home = platform::homeDir();
  // The platform error is both wrapped and formatted into the message, so the caller sees the
  // cause beside "no home folder".
  if (!home) return base::wrapf(home.error(), "no home folder: {}", home.error());
  // A relative home would be looked up from the working folder, which anyone may have chosen.
  if (!base::isAbsPath(*home)) return base::errorf("no home folder: {} is not an absolute path", base::quote(*home));
  return home;
}

base::Result<std::string> userDir() {
  auto home = homeFolder();
  if (!home) return home.error();
  return base::joinPath({*home, ".quira"});
}

std::string userSettingsFile(const std::string& home) {
  std::string h = home;
  // An empty argument means the current user. Failing to find that user's home gives the empty
  // text rather than an error, so callers must test for it.
  if (h.empty()) {
    auto current = homeFolder();
    if (!current) return "";
    h = *current;
  }
  return base::joinPath({h, ".quira", "config.json"});
}

std::string machineSettingsFile() {
  return base::joinPath({platform::programDataDir(), "Quira", "DodurOdodu", "config.json"});
}

std::string logDir() { return base::joinPath({platform::programDataDir(), "Quira", "logs"}); }

std::string fallbackLogDir() { return base::joinPath({platform::tempDir(), "Quira", "logs"}); }

std::string userLogDir() {
  auto cache = platform::cacheDir();
  // A missing cache folder and a relative one are treated alike, following homeFolder's rule that
  // nothing is looked up from the working folder.
  if (!cache || !base::isAbsPath(*cache)) return "";
  return base::joinPath({*cache, "Quira", "DodurOdodu", "logs"});
}

std::string heldJobsDir() {
  // A non-empty variable is returned exactly as given: no subfolders are joined and no
  // absolute-path check is made.
  if (std::string env = platform::getEnv("QUIRA_PENDING_DIR"); !env.empty()) return env;
  auto cfg = platform::configDir();
  const std::string root = cfg ? *cfg : platform::tempDir();
  return base::joinPath({root, "Quira", "DodurOdodu", "pending"});
}

std::string dropFolderDir() {
  if (std::string env = platform::getEnv("QUIRA_FALLBACK_DIR"); !env.empty()) return env;
  return base::joinPath({platform::programDataDir(), "Quira", "spool", "fallback"});
}

std::string helperSpoolDir() {
  auto cache = platform::cacheDir();
  return base::joinPath({cache ? *cache : platform::tempDir(), "Quira", "DodurOdodu", "spool"});
}

base::Result<std::string> defaultOutDir() {
  auto home = homeFolder();
  if (!home) return home.error();
  return base::joinPath({*home, "Documents", "Quira Timestamps"});
}

std::vector<std::string> buildScriptCandidates(const std::string& exeDir) {
  std::vector<std::string> out;
  if (!exeDir.empty()) {
    out.push_back(base::joinPath({exeDir, "registration-pdf", "build.mjs"}));
    out.push_back(base::joinPath({exeDir, "..", "registration-pdf", "build.mjs"}));
  }
  // The fixed install path comes last, so copies beside the executable win. For example, exeDir
  // "/opt/q/bin" tries "/opt/q/bin/registration-pdf/build.mjs", then
  // "/opt/q/bin/../registration-pdf/build.mjs". An empty exeDir leaves only the macOS path, or
  // nothing elsewhere.
  if (std::string_view(platform::osName()) == "darwin") out.push_back(kMacOSBuildScript);
  return out;
}

}  // namespace folders
