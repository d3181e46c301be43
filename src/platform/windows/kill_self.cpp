#include <windows.h>

#include "platform/kill_point.h"

namespace platform {

void killSelfNow() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  ::ExitProcess(137);  // not reached
}

}  // namespace platform
