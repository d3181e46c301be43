// Starting a Windows child: the executable named by its full path (never looked up in the
// working folder), and only the handles it needs passed on.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/result.h"

namespace platform::win {

struct Spawn {
  std::wstring application;  // full path of the executable
  std::wstring commandLine;
  DWORD flags = 0;
  bool hideWindow = false;               // SW_HIDE for a child that opens a window of its own
  const wchar_t* environment = nullptr;  // a Unicode block, or this process's
  const wchar_t* dir = nullptr;          // working folder, or this process's
  // Standard handles for the child; when all are null it gets none of ours.
  HANDLE in = nullptr, out = nullptr, err = nullptr;
};

// CreateProcessW with the standard handles the only ones inherited.
base::Result<PROCESS_INFORMATION> spawn(const Spawn& s, const std::string& nameForErrors);

// The full path of an executable: a name with a folder part as it is, else the first
// match in the absolute folders of the PATH value `path`, trying the PATHEXT extensions
// when it has none. The working folder is never searched.
base::Result<std::string> findExecutable(const std::string& name, const std::string& path);

}  // namespace platform::win
