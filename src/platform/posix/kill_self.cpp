#include <signal.h>
#include <unistd.h>

#include "platform/kill_point.h"

namespace platform {

void killSelfNow() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // not reached
}

}  // namespace platform
