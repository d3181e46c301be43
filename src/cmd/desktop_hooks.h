// The desktop's notifications and dialogs as the print helper's rules and the stamp
// command use them.
#pragma once

#include <string>

#include "desktop/saveas.h"
#include "helper/held_jobs.h"
#include "vlog/vlog.h"

namespace cmd {

// Notifications, the sign-in dialogs and the Save As prompt of this desktop.
helper::Desktop helperDesktop();

// The Save As prompt with the remembered folder and the default output folder.
desktop::SaveChoice askSaveTarget(const vlog::JobLog& job, const std::string& title, const std::string& outDir);

}  // namespace cmd
