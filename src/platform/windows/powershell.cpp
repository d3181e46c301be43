#include "platform/powershell.h"

#include <windows.h>

#include "platform/env.h"
#include "platform/windows/cmdline.h"
#include "platform/windows/spawn.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

// Starts a child that shares this console and its standard handles, and no other handle.
base::Result<PROCESS_INFORMATION> spawnInheriting(const std::vector<std::string>& argv) {
  // A bare name is looked up on the search path, never taken from the working folder.
  auto exe = win::findExecutable(argv[0], getEnv("PATH"));
  if (!exe) return exe.error();
  return win::spawn({.application = win::widen(*exe),
                     .commandLine = win::commandLineOf(argv),
                     .in = GetStdHandle(STD_INPUT_HANDLE),
                     .out = GetStdHandle(STD_OUTPUT_HANDLE),
                     .err = GetStdHandle(STD_ERROR_HANDLE)},
                    argv[0]);
}

}  // namespace

base::Result<int> runPowerShellFile(const std::string& exe, const std::string& file,
                                    const std::vector<std::string>& args, bool sta) {
  auto pi = spawnInheriting(powerShellFileCommand(exe, file, args, sta));
  if (!pi) return pi.error();
  WaitForSingleObject(pi->hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi->hProcess, &code);
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
  return static_cast<int>(code);
}

}  // namespace platform
