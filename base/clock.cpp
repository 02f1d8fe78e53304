#include "base/clock.h"

#include <ctime>

namespace expr {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) noexcept {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

constexpr int64_t kUnixEpochAsDateTime = 25569;  // 1970-01-01 counted from 1899-12-30

}  // namespace

int64_t PerfCounter() noexcept {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

int64_t PerfFrequency() noexcept {
  return kNanosPerSecond;
}

uint32_t TickCount32() noexcept {
  timespec now;
#ifdef CLOCK_BOOTTIME
  // Counts from system start and keeps counting through a suspend.
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
#endif
    clock_gettime(CLOCK_MONOTONIC, &now);
  const auto millis =
      static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
  return static_cast<uint32_t>(millis);
}

double NowDateTime() noexcept {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  const int64_t days = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                     static_cast<unsigned>(local.tm_mday)) +
                       kUnixEpochAsDateTime;
  // A leap second (tm_sec 60) is counted as second 59 again, so the time
  // of day stays below one day.
  const long millisecond = now.tv_nsec / 1000000;  // whole milliseconds only
  const double secondOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 +
                             (local.tm_sec > 59 ? 59 : local.tm_sec) +
                             static_cast<double>(millisecond) / 1000.0;
  return static_cast<double>(days) + secondOfDay / 86400.0;
}

}  // namespace expr
