#include "platform/clock.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

namespace {

// tzset looks at the zone file on every call, which costs a file lookup per time stamp.
// A changed TZ variable is followed at once, a changed system zone within a second.
void followZone() {
  static std::mutex mu;
  static std::optional<std::string> lastTZ;  // TZ at the last tzset; nullopt when unset
  static time_t lastAt = -1;
  const char* tz = std::getenv("TZ");
  const time_t now = ::time(nullptr);
  std::lock_guard lock(mu);
  const bool sameTZ = tz ? (lastTZ && *lastTZ == tz) : !lastTZ;
  if (lastAt >= 0 && sameTZ && now == lastAt) return;
  lastTZ = tz ? std::optional<std::string>(tz) : std::nullopt;
  lastAt = now;
  tzset();
}

}  // namespace

LocalTime localTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  if (frac < 0) {
    frac += 1000000000;
    secs -= 1;
  }
  struct tm tm {};
  followZone();
  localtime_r(&secs, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     frac,       static_cast<int>(tm.tm_gmtoff)};
}

}  // namespace platform
