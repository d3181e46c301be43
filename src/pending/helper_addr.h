// The helper address: empty until the serve command sets it to the printer's listen
// address; notifications and the queue views build the queue page's address from it.
#pragma once

#include <string>

namespace pending {

std::string helperAddr();
void setHelperAddr(const std::string& addr);

}  // namespace pending
