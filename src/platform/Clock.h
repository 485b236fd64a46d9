// Clocks of the operating system.
#pragma once

#include <cstdint>

namespace blanq::platform {

// The high-resolution performance counter; false when the system has none.
bool QueryPerformanceCounter(std::uint64_t& value);

// Milliseconds since the system started (wraps at 2^32).
std::uint32_t TickCount();

// Milliseconds of a monotonic clock, for measuring intervals.
std::uint64_t MonotonicMilliseconds();

struct LocalDateTime {
    int year = 0;   // e.g. 2026
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
};

// The current local date and time.
LocalDateTime LocalNow();

}  // namespace blanq::platform
