// Handing things to the desktop: the default handler for a URL or file, revealing a file
// in its folder, and a message box. On POSIX these map onto xdg-open (open on macOS) and
// standard error.
#pragma once

#include <string>

#include "base/error.h"

namespace platform {

// Open a URL or file in its default handler, not waited for: ShellExecuteW "open" on
// Windows (never "cmd /c start", which would read "&", "^" and "%" in the target),
// xdg-open (open on macOS) on POSIX.
base::Error openDetached(const std::string& target);

// Open a file in its default handler and report whether handing it over worked:
// ShellExecuteW "open" on Windows, which returns once the handler is started ("ShellExecute
// returned %d"); on POSIX the opener (xdg-open, open on macOS) is waited for and a
// non-zero exit is "open returned %d".
base::Error shellOpen(const std::string& path);

// Explorer "/select," of a file: show it in its folder, not waited for.
base::Error revealInFolder(const std::string& path);

// MessageBoxW on Windows; one line "CAPTION: TEXT" on standard error elsewhere.
void messageBox(const std::string& caption, const std::string& text);

}  // namespace platform
