/*
 * Whether standard input and standard error are terminals, each checked through isatty.
 */
#include "platform/console.h"

#include <unistd.h>

namespace platform {

bool stdinIsConsole() { return ::isatty(STDIN_FILENO) == 1; }

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace platform
