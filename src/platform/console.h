// The console the program was started from.
#pragma once

namespace platform {

// Yes when standard input is a console (a character device); no for a pipe or a file.
bool stdinIsConsole();

}  // namespace platform
