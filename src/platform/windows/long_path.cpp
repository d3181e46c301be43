#include "platform/windows/long_path.h"

#include <windows.h>

#include <string_view>

#include "platform/windows/utf16.h"

namespace platform::win {

namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kExtendedSharePrefix = L"\\\\?\\UNC\\";

// Below this many units an absolute path works in every file call without the prefix:
// CreateDirectoryW stops at 248 (MAX_PATH less room for an 8.3 name), the other calls at
// MAX_PATH.
constexpr size_t kShortPathUnits = MAX_PATH - 12;

bool isPrefixed(std::wstring_view p) { return p.starts_with(kExtendedPrefix) || p.starts_with(kDevicePrefix); }

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// GetFullPathNameW, which takes input of any length; empty when it fails.
std::wstring fullPath(const std::wstring& path) {
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring out(need, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), need, out.data(), nullptr);
  if (n == 0 || n >= need) return {};
  out.resize(n);
  return out;
}

// "\\?\" or "\\?\UNC\" before an absolute, clean path.
std::wstring prefixed(const std::wstring& full) {
  if (isPrefixed(full)) return full;
  if (full.size() > 2 && isSeparator(full[0]) && isSeparator(full[1])) {
    return std::wstring(kExtendedSharePrefix) + full.substr(2);
  }
  return std::wstring(kExtendedPrefix) + full;
}

// The end of the separator-terminated part after `from` that holds `parts` names.
size_t afterNames(const std::wstring& p, size_t from, int parts) {
  size_t at = from;
  for (int i = 0; i < parts; ++i) {
    const size_t sep = p.find_first_of(L"\\/", at);
    if (sep == std::wstring::npos) return p.size();
    at = sep + 1;
  }
  return at;
}

}  // namespace

std::wstring extendedPath(const std::wstring& path) {
  if (isPrefixed(path)) return path;
  const std::wstring full = fullPath(path);
  if (full.empty()) return path;  // the call that takes it reports the error
  return prefixed(full);
}

std::wstring longPath(const std::wstring& path) {
  if (isPrefixed(path)) return path;
  const std::wstring full = fullPath(path);
  if (full.empty() || full.size() < kShortPathUnits) return path;
  return prefixed(full);
}

std::wstring longPath(const std::string& path) { return longPath(widen(path)); }

std::wstring withoutPrefix(const std::wstring& path) {
  if (path.starts_with(kExtendedSharePrefix)) return L"\\\\" + path.substr(kExtendedSharePrefix.size());
  if (path.starts_with(kExtendedPrefix)) return path.substr(kExtendedPrefix.size());
  return path;
}

size_t rootLength(const std::wstring& path) {
  if (path.starts_with(kExtendedSharePrefix)) return afterNames(path, kExtendedSharePrefix.size(), 2);
  if (isPrefixed(path)) return afterNames(path, kExtendedPrefix.size(), 1);
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return afterNames(path, 2, 2);
  if (path.size() >= 2 && path[1] == L':') return path.size() > 2 && isSeparator(path[2]) ? 3 : 2;
  return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

}  // namespace platform::win
