/*
 * Converts between the UTF-8 strings used across the program and the UTF-16 strings of the wide
 * Win32 API. It also turns Win32 error codes into base::Error values with a readable reason and a
 * SysKind. Both conversions size the output with a first call and fill it with a second.
 */
#include "platform/windows/utf16.h"

#include <windows.h>

#include "platform/syserror.h"

namespace platform::win {

std::wstring widen(const std::string& s) {
  // Returns early because a conversion call with zero length fails.
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

base::Error lastError(const std::string& op, const std::string& path, unsigned long code) {
  wchar_t* buf = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call store the address of a buffer it allocates in
  // buf, which LocalFree releases.
  const DWORD len =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // When the system has no text for the code, the reason is "error" followed by the decimal code.
  std::string reason = len ? narrow(std::wstring(buf, len)) : "error " + std::to_string(code);
  if (buf) LocalFree(buf);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  SysKind kind = SysKind::kOther;
  // Both exist codes map to kExist, both not-found codes to kNotExist and access denied to
  // kPermission; any other code stays kOther, and the raw code is kept in each case.
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) kind = SysKind::kExist;
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) kind = SysKind::kNotExist;
  if (code == ERROR_ACCESS_DENIED) kind = SysKind::kPermission;
  return sysError(op, path, reason, SysError{kind, static_cast<long>(code)});
}

}  // namespace platform::win
