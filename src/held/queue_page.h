// The queue page: the held jobs as one HTML document, served live by the helper at /queue
// and written to a temporary file when it is down.
#pragma once

#include <string>
#include <vector>

#include "held/snapshot.h"
#include "held/store.h"

namespace held {

std::string renderHeldHTML(const std::vector<HeldJob>& jobs, const TraySnap& s);
// "&", "<", ">" and '"' as character references.
std::string htmlEsc(const std::string& s);

}  // namespace held
