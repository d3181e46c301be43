// The helper address: empty until the serve command sets it to the printer's listen
// address; notifications and the queue views build the queue page's address from it.
#pragma once

#include <string>

namespace held {

std::string helperAddr();
void setHelperAddr(const std::string& addr);

// The address commands default to: QUIRA_IPP_ADDR when set and not empty, else the default.
std::string configuredHelperAddr();

// Inside a running helper: the body extended by " · " and the queue URL (once).
std::string notifyQueueHint(const std::string& body);

}  // namespace held
