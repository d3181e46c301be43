/*
 * Converts a system_clock instant into local calendar fields and a UTC offset in seconds, using
 * the Win32 time conversions.
 */
#include "platform/clock.h"

#include <windows.h>

namespace platform {

LocalTime localTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const long long ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  // FILETIME counts 100 ns ticks since 1601-01-01.
  const unsigned long long ticks = static_cast<unsigned long long>(ns / 100) + 116444736000000000ULL;
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  FileTimeToSystemTime(&ft, &utc);
  // The active zone's rules (the Ex variant is missing from wine, where the tests run).
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  FILETIME lft{};
  SystemTimeToFileTime(&local, &lft);
  const long long localTicks = (static_cast<long long>(lft.dwHighDateTime) << 32) | lft.dwLowDateTime;
  // UTC is cut to whole seconds while the local time keeps its milliseconds; dividing the
  // difference by 10^7 gives the offset, for example 7200 for two hours east when t falls on a
  // whole second.
  const long long utcTicks = static_cast<long long>((ticks / 10000000ULL) * 10000000ULL);
  const int offset = static_cast<int>((localTicks - utcTicks) / 10000000LL);
  return LocalTime{local.wYear,
                   local.wMonth,
                   local.wDay,
                   local.wHour,
                   local.wMinute,
                   local.wSecond,
                   static_cast<long>(ns % 1000000000LL),
                   offset};
}

}  // namespace platform
