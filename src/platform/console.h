// The console the program was started from.
#pragma once

namespace platform {

// Yes when standard input is a console (a character device); no for a pipe or a file.
bool stdinIsConsole();

// Yes when standard error is a terminal that shows what is written to it (not a file, a
// pipe or a null device), so a line can be redrawn in place.
bool stderrIsTerminal();

}  // namespace platform
