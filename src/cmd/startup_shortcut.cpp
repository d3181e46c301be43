/*
 * Writes a Windows login shortcut that starts the tray script hidden. startupShortcutPath finds
 * where the shortcut goes. windowsPowerShell picks the interpreter that both runs the generating
 * script and becomes the shortcut's target. writeWindowsStartupShortcut creates the folder, runs a
 * generated PowerShell script around the shell-shortcut automation object, and returns the
 * shortcut's path.
 */
#include "cmd/startup_shortcut.h"

#include <fmt/format.h>

#include "base/paths.h"
#include "base/text.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/powershell.h"
#include "platform/system.h"

namespace cmd {

namespace {

constexpr const char* kDescription = "Quira Timestamping tray \u2014 polls GET /status; hold id \u2260 evidence.";
constexpr int kMinimised = 7;

}  // namespace

std::string windowsPowerShell() {
  const std::string full = platform::windowsPowerShellPath();
  if (!full.empty()) {
    // A configured path that is missing or names a folder falls back to the bare executable name.
    if (auto info = platform::fileStatus(full); info && !info->isDir) return full;
  }
  return platform::kPowerShellExe;
}

base::Result<std::string> startupShortcutPath() {
  std::string appData = platform::getEnv("APPDATA");
  // An unset or empty APPDATA falls back to AppData\Roaming under the home folder.
  if (appData.empty()) {
    auto home = platform::homeDir();
    if (!home) return home.error();
    appData = base::joinPath({*home, "AppData", "Roaming"});
  }
  return base::joinPath({appData, "Microsoft", "Windows", "Start Menu", "Programs", "Startup", "Quira Tray.lnk"});
}

base::Result<std::string> writeWindowsStartupShortcut(const std::string& trayScript, const std::string& addr) {
  auto link = startupShortcutPath();
  if (!link) return link.error();
  if (base::Error e = platform::mkdirAll(base::dirName(*link), 0755)) return e;
  const std::string target = windowsPowerShell();
  // The tray script path is double-quoted inside the argument text, so a path with spaces stays
  // one -File argument.
  const std::string arguments =
      "-NoProfile -ExecutionPolicy Bypass -STA -WindowStyle Hidden -File \"" + trayScript + "\" -Addr " + addr;
  // Every caller text enters as a single-quoted literal, so no path can end the string.
  const std::string script = fmt::format(
      "$ErrorActionPreference = 'Stop'\n"
      "$link = (New-Object -ComObject WScript.Shell).CreateShortcut({})\n"
      "$link.TargetPath = {}\n"
      "$link.Arguments = {}\n"
      "$link.WorkingDirectory = {}\n"
      "$link.WindowStyle = {}\n"
      "$link.Description = {}\n"
      "$link.Save()\n",
      platform::psSingleQuoted(*link), platform::psSingleQuoted(target), platform::psSingleQuoted(arguments),
      platform::psSingleQuoted(base::dirName(trayScript)), kMinimised, platform::psSingleQuoted(kDescription));
  auto run = platform::runPowerShellScript(target, script);
  base::Error failed = run ? platform::exitStatusError(run->exitCode) : run.error();
  // The trimmed script output is appended to the error text; it is empty when PowerShell never
  // started.
  if (failed) return base::wrapf(failed, "{}: {}", failed, run ? base::trimSpace(run->out) : "");
  return *link;
}

}  // namespace cmd
