/*
 * Reads, sets and lists the process environment through the wide-character Windows calls,
 * converting names and values with win::widen and win::narrow.
 */
#include "platform/env.h"

#include <windows.h>

#include "platform/windows/utf16.h"

namespace platform {

std::optional<std::string> lookupEnv(const std::string& name) {
  const std::wstring wname = win::widen(name);
  // Clearing the last error first separates a present but empty variable, which leaves no
  // ERROR_ENVVAR_NOT_FOUND, from an absent one.
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(n, L'\0');
  // The sizing call counts the terminator and this one does not: for "abc" n goes from 4 to 3, so
  // the resize drops the trailing null.
  n = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  buf.resize(n);
  return win::narrow(buf);
}

std::string getEnv(const std::string& name) { return lookupEnv(name).value_or(""); }

void setEnv(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wname = win::widen(name);
  if (value) {
    SetEnvironmentVariableW(wname.c_str(), win::widen(*value).c_str());
  } else {
    SetEnvironmentVariableW(wname.c_str(), nullptr);
  }
}

std::vector<std::string> environment() {
  std::vector<std::string> out;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return out;
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    if (*p != L'=') out.push_back(win::narrow(p));  // skip the hidden "=C:=C:\..." entries
  }
  FreeEnvironmentStringsW(block);
  return out;
}

}  // namespace platform
