#include "platform/powershell.h"

#include <windows.h>

#include "platform/windows/utf16.h"

namespace platform {

namespace {

// Quotes one argument so that the C runtime's parser (and PowerShell's) gives it back unchanged.
std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::vector<std::string> fileCommand(const std::string& exe, const std::string& file,
                                     const std::vector<std::string>& args, bool sta) {
  std::vector<std::string> argv{exe, "-NoProfile", "-ExecutionPolicy", "Bypass"};
  if (sta) argv.push_back("-STA");
  argv.push_back("-File");
  argv.push_back(file);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Starts a child that inherits this console and its standard handles.
base::Result<PROCESS_INFORMATION> spawnInheriting(const std::vector<std::string>& argv) {
  std::wstring line;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) line += L' ';
    line += quoteArgument(win::widen(argv[i]));
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::wstring exe = win::widen(argv[0]);
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    return win::lastError("exec", argv[0], GetLastError());
  }
  return pi;
}

}  // namespace

// The hidden modes rely on the process layer's hidden start (CREATE_NO_WINDOW); the scripts'
// own "-WindowStyle Hidden" keeps PowerShell's host window from showing.
base::Result<ProcessResult> runPowerShellHidden(const std::vector<std::string>& flags, const std::string& script,
                                                const EnvVars& env) {
  return runProcess({.argv = powerShellCommand(kPowerShellExe, flags, script), .extraEnv = env, .hidden = true});
}

base::Error startPowerShellHidden(const std::vector<std::string>& flags, const std::string& script) {
  return startDetached({.argv = powerShellCommand(kPowerShellExe, flags, script), .hidden = true});
}

base::Result<ProcessResult> runPowerShellScript(const std::string& exe, const std::string& script) {
  auto r = runProcess({.argv = powerShellCommand(exe, {"-NoProfile", "-ExecutionPolicy", "Bypass"}, script),
                       .hidden = true});
  if (!r) return r.error();
  r->out += r->err;
  return r;
}

base::Result<int> runPowerShellFile(const std::string& exe, const std::string& file,
                                    const std::vector<std::string>& args) {
  auto pi = spawnInheriting(fileCommand(exe, file, args, false));
  if (!pi) return pi.error();
  WaitForSingleObject(pi->hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi->hProcess, &code);
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
  return static_cast<int>(code);
}

base::Result<long> startPowerShellFile(const std::string& exe, const std::string& file,
                                       const std::vector<std::string>& args) {
  auto pi = spawnInheriting(fileCommand(exe, file, args, true));
  if (!pi) return pi.error();
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
  return static_cast<long>(pi->dwProcessId);
}

}  // namespace platform
