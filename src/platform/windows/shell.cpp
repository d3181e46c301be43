#include "platform/shell.h"

#include <windows.h>
#include <shellapi.h>

#include <thread>

#include "platform/env.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

// ShellExecuteW "open": the target reaches the handler as it is, with no command
// interpreter between that could read "&", "^" or "%" in it.
base::Error shellExecuteOpen(const std::string& target) {
  const auto rc = reinterpret_cast<intptr_t>(
      ShellExecuteW(nullptr, L"open", win::widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc <= 32) return base::errorf("ShellExecute returned {}", static_cast<long long>(rc));
  return {};
}

}  // namespace

base::Error openDetached(const std::string& target) { return shellExecuteOpen(target); }

base::Error shellOpen(const std::string& path) { return shellExecuteOpen(path); }

base::Error revealInFolder(const std::string& path) {
  // Explorer parses its own command line: both paths in double quotes, handed over as they
  // are, so a target with blanks arrives in one piece.
  std::wstring windir = win::widen(getEnv("WINDIR"));
  if (windir.empty()) windir = L"C:\\Windows";
  const std::wstring explorer = windir + L"\\explorer.exe";
  std::wstring cmd = L"\"" + explorer + L"\" /select,\"" + win::widen(path) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(explorer.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return win::lastError("exec", win::narrow(explorer), GetLastError());
  }
  CloseHandle(pi.hThread);
  // Wait for Explorer in the background so its handle is released when it ends.
  std::thread([h = pi.hProcess] {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }).detach();
  return {};
}

void messageBox(const std::string& caption, const std::string& text) {
  MessageBoxW(nullptr, win::widen(text).c_str(), win::widen(caption).c_str(), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

}  // namespace platform
