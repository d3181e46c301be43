// Paths as the Win32 file functions take them at any length. Without the "\\?\" prefix
// Windows refuses a path past MAX_PATH (260 units with the terminating zero; a folder
// CreateDirectoryW makes, 248) unless the machine and the program have both opted in; with
// it a path may have 32,767 units, but Windows then takes it literally: it must be
// absolute, with backslashes only and no "." or ".." left.
#pragma once

#include <string>

namespace platform::win {

// The path for a Win32 file call: a path that is short also once made absolute is handed
// over as it is, exactly as before (the system's own handling of it is well known); a
// longer one goes in the extended form. Paths that already start with "\\?\" or "\\.\"
// pass unchanged.
std::wstring longPath(const std::string& path);
std::wstring longPath(const std::wstring& path);

// The extended form of a path, whatever its length: made absolute and cleaned by
// GetFullPathNameW, then "\\?\C:\..." or, for a share, "\\?\UNC\server\share\...".
std::wstring extendedPath(const std::wstring& path);

// The path without the extended form's prefix ("\\?\UNC\server\share" becomes
// "\\server\share"), as users read paths.
std::wstring withoutPrefix(const std::wstring& path);

// Where a path's root ends: the drive ("C:\" or "C:"), the share ("\\server\share\"), the
// extended form of either, or the current drive's root ("\"); 0 for a relative path.
size_t rootLength(const std::wstring& path);

// The longest path a Win32 file call takes, in UTF-16 units with the terminating zero.
inline constexpr size_t kMaxLongPath = 32767;

}  // namespace platform::win
