// Showing the queue page in the user's browser.
#pragma once

#include "base/error.h"
#include "held/snapshot.h"

namespace held {

// Opens the live queue page, or a temporary copy of it when the helper is down.
base::Error openTrayQueue(const TraySnap& s);

}  // namespace held
