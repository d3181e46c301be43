// Time texts: the log's stamp with milliseconds and a numeric zone offset, RFC 3339, and
// compact local date-time forms used in names.
#pragma once

#include <chrono>
#include <string>

namespace textio {

using Clock = std::chrono::system_clock;

// 2025-03-14T10:15:02.047+01:00 in local time; a zero offset prints +00:00.
std::string logStamp(Clock::time_point t);
// 2025-03-01T14:05:09+01:00 in local time, with Z for a zero offset.
std::string rfc3339Local(Clock::time_point t);
// 2025-03-01T13:05:09Z in UTC.
std::string rfc3339UTC(Clock::time_point t);
// YYYYMMDD-HHMMSS in local time.
std::string compactLocal(Clock::time_point t);

}  // namespace textio
