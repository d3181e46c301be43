// The held jobs as JSON: the tray snapshot (`tray-status --json`) and the queue document
// (`pending --json` and the helper's /status).
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "held/snapshot.h"
#include "held/store.h"

namespace held {

std::string encodeTraySnapJSON(const TraySnap& s);
base::Result<std::string> encodeHeldJSON(const std::vector<HeldJob>& jobs, const TraySnap& s);

}  // namespace held
