// Opening a URL or a file in the user's default handler ("cmd /c start" on Windows).
#pragma once

#include <string>

#include "base/error.h"

namespace desktop {

// Starts the default handler for the target and does not wait; a failure to start is returned.
base::Error openBrowser(const std::string& target);

}  // namespace desktop
