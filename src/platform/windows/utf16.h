// UTF-8 <-> UTF-16 for the wide Windows API, and the system error texts.
#pragma once

#include <string>

#include "base/error.h"

namespace platform::win {

std::wstring widen(const std::string& s);
std::string narrow(const std::wstring& s);

// "OP PATH: reason" from a GetLastError() code.
base::Error lastError(const std::string& op, const std::string& path, unsigned long code);

}  // namespace platform::win
