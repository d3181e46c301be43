// Local time: the system's zone, which on POSIX follows TZ.
#pragma once

#include <chrono>

namespace platform {

struct LocalTime {
  int year, month, day;  // month 1-12
  int hour, minute, second;
  long nanosecond;
  int offsetSeconds;  // east of UTC
};

LocalTime localTime(std::chrono::system_clock::time_point t);

}  // namespace platform
