// The tray's login start without the outside installer script: a shortcut in the user's
// Startup folder, written by Windows PowerShell through the shell-shortcut automation object.
#pragma once

#include <string>

#include "base/result.h"

namespace cmd {

// The Windows PowerShell of the tray launcher: the full system path when that file exists,
// else "powershell.exe" found through the search path.
std::string windowsPowerShell();

// APPDATA (else HOME\AppData\Roaming) \Microsoft\Windows\Start Menu\Programs\Startup\Quira Tray.lnk
base::Result<std::string> startupShortcutPath();

// Writes the shortcut that starts the tray script hidden with this address; its path.
base::Result<std::string> writeWindowsStartupShortcut(const std::string& trayScript, const std::string& addr);

}  // namespace cmd
