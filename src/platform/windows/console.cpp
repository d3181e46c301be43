#include "platform/console.h"

#include <windows.h>

namespace platform {

bool stdinIsConsole() { return GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_CHAR; }

}  // namespace platform
