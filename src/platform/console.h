// The console the program was started from.
#pragma once

namespace platform {

// Yes when standard input is a terminal a user types at; no for a pipe, a file or another
// character device such as /dev/null or NUL (as under cron or a service).
bool stdinIsConsole();

// Yes when standard error is a terminal that shows what is written to it (not a file, a
// pipe or a null device), so a line can be redrawn in place.
bool stderrIsTerminal();

}  // namespace platform
