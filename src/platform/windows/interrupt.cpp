/*
 * The Windows side of interrupt_os: install passes Ctrl+C, Ctrl+Break and console close to
 * onInterrupt, and the other functions delete a file, write to standard error, or end the process.
 */
#include <windows.h>

#include <cstring>

#include "platform/interrupt_os.h"
#include "platform/windows/long_path.h"

namespace platform::interrupt_os {

namespace {

BOOL WINAPI handle(DWORD type) {
  // Other events return FALSE so the next handler, or the default, deals with them.
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
  onInterrupt();
  return TRUE;  // deferred: the section's end finishes the work
}

}  // namespace

void install() { SetConsoleCtrlHandler(handle, TRUE); }

void removeNow(const char* path) { DeleteFileW(win::longPath(path).c_str()); }

void writeErrNow(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

void exitNow(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace platform::interrupt_os
