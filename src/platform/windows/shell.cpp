#include "platform/shell.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/process.h"
#include "platform/windows/utf16.h"

namespace platform {

base::Error openDetached(const std::string& target) {
  return startDetached({.argv = {"cmd", "/c", "start", "", target}});
}

base::Error shellOpen(const std::string& path) {
  const auto rc = reinterpret_cast<intptr_t>(
      ShellExecuteW(nullptr, L"open", win::widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc <= 32) return base::errorf("ShellExecute returned {}", static_cast<long long>(rc));
  return {};
}

base::Error revealInFolder(const std::string& path) {
  return startDetached({.argv = {"explorer.exe", "/select," + path}, .hidden = false});
}

void messageBox(const std::string& caption, const std::string& text) {
  MessageBoxW(nullptr, win::widen(text).c_str(), win::widen(caption).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace platform
