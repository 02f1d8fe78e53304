#include "base/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace expr {
namespace {

TEST(Clock, CountersMoveForward) {
  EXPECT_GT(PerfFrequency(), 1000);
  const int64_t c0 = PerfCounter();
  const uint32_t t0 = TickCount32();
  timespec pause{0, 3000000};
  nanosleep(&pause, nullptr);
  const int64_t c1 = PerfCounter();
  const uint32_t t1 = TickCount32();
  // At least the 3 ms slept, measured by both clocks.
  EXPECT_GE(static_cast<double>(c1 - c0) / static_cast<double>(PerfFrequency()), 0.003);
  EXPECT_GE(static_cast<uint32_t>(t1 - t0), 3u);  // unsigned difference survives a wrap
}

TEST(Clock, NowIsLocalTimeInDays) {
  const time_t before = time(nullptr);
  const double now = NowDateTime();
  const time_t after = time(nullptr);
  tm local{};
  localtime_r(&before, &local);
  // Days since 1899-12-30 of the local wall clock.
  const double expected = static_cast<double>(before + local.tm_gmtoff) / 86400.0 + 25569.0;
  EXPECT_GE(now, expected - 0.5 / 86400.0);
  EXPECT_LE(now, expected + (static_cast<double>(after - before) + 1.5) / 86400.0);
}

}  // namespace
}  // namespace expr
