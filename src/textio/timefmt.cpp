/*
 * Formats time points as text. logStamp, rfc3339Local and compactLocal read the fields from
 * platform::localTime and share one date-time printer and one offset printer. rfc3339UTC works
 * directly on the system clock with std::chrono calendar types, so it does not depend on the local
 * zone.
 */
#include "textio/timefmt.h"

#include <fmt/format.h>

#include <cstdlib>

#include "platform/clock.h"

namespace textio {

namespace {

// The offset is printed in whole minutes; leftover seconds are dropped. Example: -5400 seconds is
// 90 minutes, giving "-01:30". "Z" is used only when asked for.
std::string offsetText(int offsetSeconds, bool zeroAsZ) {
  if (offsetSeconds == 0 && zeroAsZ) return "Z";
  const int minutes = std::abs(offsetSeconds) / 60;
  return fmt::format("{}{:02}:{:02}", offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string dateTime(const platform::LocalTime& t) {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

std::string logStamp(Clock::time_point t) {
  const platform::LocalTime lt = platform::localTime(t);
  // Milliseconds are the truncated nanosecond field, so 47,900,000 ns prints as ".047".
  return fmt::format("{}.{:03}{}", dateTime(lt), lt.nanosecond / 1000000, offsetText(lt.offsetSeconds, false));
}

std::string rfc3339Local(Clock::time_point t) {
  const platform::LocalTime lt = platform::localTime(t);
  return dateTime(lt) + offsetText(lt.offsetSeconds, true);
}

std::string rfc3339UTC(Clock::time_point t) {
  using namespace std::chrono;
  // floor, not truncation, so times before 1970 still land on the right day and have a
  // non-negative time of day.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{floor<seconds>(t - day)};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

std::string compactLocal(Clock::time_point t) {
  const platform::LocalTime lt = platform::localTime(t);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", lt.year, lt.month, lt.day, lt.hour, lt.minute, lt.second);
}

}  // namespace textio
