#include "platform/powershell.h"

#include <windows.h>

#include "platform/windows/cmdline.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

// Starts a child that inherits this console and its standard handles.
base::Result<PROCESS_INFORMATION> spawnInheriting(const std::vector<std::string>& argv) {
  std::wstring line = win::commandLineOf(argv);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // A bare name is looked up on the search path, never taken from the working folder alone.
  std::string path = argv[0];
  if (path.find_first_of("\\/") == std::string::npos) {
    auto found = lookPath(path);
    if (!found) return found.error();
    path = *found;
  }
  const std::wstring exe = win::widen(path);
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    return win::lastError("exec", argv[0], GetLastError());
  }
  return pi;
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
