#include "platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool stdinIsConsole() {
  struct stat st {};
  return ::fstat(STDIN_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace platform
