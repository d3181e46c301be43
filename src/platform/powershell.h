// Windows PowerShell as the program uses it: built-in scripts run hidden (waited for or
// left to run), and outside scripts run through the Windows PowerShell path. Caller texts
// never become part of a command line: they reach a script only as Base64 environment
// variables or as single-quoted literals made by psSingleQuoted.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "platform/process.h"

namespace platform {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// Found through the search path.
inline constexpr const char* kPowerShellExe = "powershell.exe";

// WINDIR\System32\WindowsPowerShell\v1.0\powershell.exe; the empty text when WINDIR is unset.
std::string windowsPowerShellPath();

// A PowerShell single-quoted literal of the text, quotes included: every character that
// PowerShell takes for a single quote (U+0027, U+2018 to U+201B) doubled, carriage returns,
// line feeds and NULs as blanks.
std::string psSingleQuoted(std::string_view text);

// The argument vector "powershell.exe" FLAGS... "-Command" SCRIPT.
std::vector<std::string> powerShellCommand(const std::string& exe, const std::vector<std::string>& flags,
                                           const std::string& script);
// The argument vector EXE -NoProfile -ExecutionPolicy Bypass [-STA] -File FILE ARGS...
std::vector<std::string> powerShellFileCommand(const std::string& exe, const std::string& file,
                                               const std::vector<std::string>& args, bool sta);

// A built-in script, hidden (no console window), waited for; output and error collected.
base::Result<ProcessResult> runPowerShellHidden(const std::vector<std::string>& flags, const std::string& script,
                                                const EnvVars& env);
// A built-in script, hidden, left to run; its outcome is not looked at.
base::Error startPowerShellHidden(const std::vector<std::string>& flags, const std::string& script);
// A built-in script through the given PowerShell with "-NoProfile -ExecutionPolicy Bypass
// -Command", waited for; `out` holds standard output followed by standard error.
base::Result<ProcessResult> runPowerShellScript(const std::string& exe, const std::string& script);
// A script file with "-NoProfile -ExecutionPolicy Bypass [-STA] -File FILE ARGS...", sharing
// this console's standard output and error, waited for; the exit status.
base::Result<int> runPowerShellFile(const std::string& exe, const std::string& file,
                                    const std::vector<std::string>& args, bool sta = false);
// The same with "-STA", hidden (no window, no console) and detached, left to run; the
// child's process id.
base::Result<long> startPowerShellFile(const std::string& exe, const std::string& file,
                                       const std::vector<std::string>& args);

}  // namespace platform
