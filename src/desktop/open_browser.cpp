/*
 * Opens the target through platform::openDetached and returns its error unchanged.
 */
#include "desktop/open_browser.h"

#include "platform/shell.h"

namespace desktop {

base::Error openBrowser(const std::string& target) { return platform::openDetached(target); }

}  // namespace desktop
