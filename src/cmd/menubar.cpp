// menubar (tray): starts the notification-area companion, a PowerShell script that polls the
// helper's /status, installs it to start at login, or removes that install.
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/flags.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/output.h"
#include "cmd/repo_files.h"
#include "cmd/startup_shortcut.h"
#include "held/helper_addr.h"
#include "held/views.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/powershell.h"

namespace cmd {

namespace {

// Prints "prefix: message" on standard error.
void printError(const char* prefix, const base::Error& e) {
  std::fprintf(stderr, "%s: %s\n", prefix, e.message().c_str());
}

// A script file run attached and waited for: its start error or its failure status.
base::Error runAttached(const std::string& script, const std::vector<std::string>& args, bool sta = false) {
  // A start failure is returned as is; otherwise exitStatusError turns the script's exit status
  // into the result error.
  auto status = platform::runPowerShellFile(windowsPowerShell(), script, args, sta);
  return status ? platform::exitStatusError(*status) : status.error();
}

// Without the tray script, falls back to tray-status --open in this process. With foreground set,
// runs the script attached with sta set and waits for it. Otherwise it starts the script detached
// and reports only its pid.
int startWindowsTray(const std::string& addr, bool foreground) {
  auto tray = locateWindowsTrayScript();
  if (!tray) {
    std::fprintf(stderr, "menubar: quira-tray.ps1 not found (%s)\n", tray.error().message().c_str());
    std::fprintf(stderr, "fallback: dezoz-idava tray-status --open\n");
    return runTrayStatus({"--open", "--addr", addr});
  }
  const std::vector<std::string> args{"-Addr", addr};
  if (foreground) {
    if (base::Error e = runAttached(*tray, args, true)) {
      printError("menubar: tray exited", e);
      return 1;
    }
    return 0;
  }
  auto pid = platform::startPowerShellFile(windowsPowerShell(), *tray, args);
  if (!pid) {
    printError("menubar: start tray", pid.error());
    return 1;
  }
  const bool shown =
      writeOut(fmt::format("Quira tray started (pid {}) \u00b7 polls http://{}/status \u00b7 queue http://{}/queue\n"
                           "Install at login: dezoz-idava menubar --install\n{}\n",
                           *pid, addr, addr, held::kEvidenceNote));
  return shown ? 0 : 1;
}

int menubarInstallWindows(const std::string& addr) {
  auto tray = locateWindowsTrayScript();
  if (!tray) {
    printError("menubar --install", tray.error());
    return 1;
  }
  // When the startup installer script exists, it does the whole install and its status decides the
  // outcome. Only without it is a Startup shortcut written here.
  if (auto installer = locateWindowsStartupInstaller()) {
    if (base::Error e = runAttached(*installer, {"-Addr", addr, "-TrayScript", *tray})) {
      printError("menubar --install", e);
      return 1;
    }
    return 0;
  }
  auto link = writeWindowsStartupShortcut(*tray, addr);
  if (!link) {
    printError("menubar --install", link.error());
    return 1;
  }
  const bool shown = writeOut(
      fmt::format("Installed Startup shortcut: {}\nTray starts at next login. Run now: dezoz-idava menubar\n{}\n",
                  *link, held::kEvidenceNote));
  return shown ? 0 : 1;
}

int menubarUninstallWindows() {
  if (auto installer = locateWindowsStartupInstaller()) {
    if (base::Error e = runAttached(*installer, {"-Uninstall"})) {
      printError("menubar --uninstall", e);
      return 1;
    }
    return 0;
  }
  auto link = startupShortcutPath();
  // When the path lookup fails, e holds that error, so the message below says why.
  base::Error e = link ? platform::removePath(*link) : link.error();
  // A shortcut that is already gone counts as removed; any other error exits 1.
  if (!link || (e && !platform::isNotExistError(e))) {
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return 1;
  }
  return writeOut(fmt::format("Removed Startup shortcut: {}\n", *link)) ? 0 : 1;
}

}  // namespace

int runMenubar(const Args& args) {
  base::FlagSet fs = commandFlags("menubar");
  std::string addr;
  bool install = false, uninstall = false, foreground = false;
  fs.stringVar(&addr, "addr", held::configuredHelperAddr(), "helper loopback address for /status and /queue");
  fs.boolVar(&install, "install", false, "install at login (Windows Startup shortcut; macOS LaunchAgent)");
  fs.boolVar(&uninstall, "uninstall", false, "remove login install (Windows Startup shortcut; macOS LaunchAgent)");
  fs.boolVar(&foreground, "foreground", false, "run attached (default: detach on Windows/macOS)");
  if (auto code = parseCommandFlags(fs, args)) return *code;

  // Set before any child starts, so processes launched below inherit the chosen address.
  platform::setEnv("QUIRA_IPP_ADDR", addr);  // for the children
  // Uninstall wins when both flags are given; with neither, the tray is started.
  if (uninstall) return menubarUninstallWindows();
  if (install) return menubarInstallWindows(addr);
  return startWindowsTray(addr, foreground);
}

}  // namespace cmd
