// Clocks of the operating system.
#pragma once

#include <cstdint>

namespace expr {

int64_t PerfCounter() noexcept;    // high-resolution counter
int64_t PerfFrequency() noexcept;  // its ticks per second
uint32_t TickCount32() noexcept;   // monotonic milliseconds, reduced to 32 bits
double NowDateTime() noexcept;     // local date and time: days since 1899-12-30

}  // namespace expr
