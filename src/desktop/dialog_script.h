// The PowerShell script that draws the seven sign-in dialogs.
#pragma once

#include <string>

namespace desktop {

// The portal's page address and host name are the only texts put into the script, as
// single-quoted literals.
std::string buildDialogScript(const std::string& portalURL, const std::string& portalHost);
// The host name of the built-in portal origin, shown on the "Open" buttons.
std::string portalHostName();

}  // namespace desktop
