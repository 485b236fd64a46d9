/*
 * Reads the performance counter, the time since system start and the local calendar time through
 * Win32.
 */
#include <windows.h>

#include "platform/Clock.h"

namespace blanq::platform {

bool QueryPerformanceCounter(std::uint64_t& value) {
    LARGE_INTEGER counter{};
    if (!::QueryPerformanceCounter(&counter)) return false;
    value = static_cast<std::uint64_t>(counter.QuadPart);
    return true;
}

// Wraps to 0 after about 49.7 days, so differences need unsigned 32-bit arithmetic.
std::uint32_t TickCount() { return ::GetTickCount(); }

std::uint64_t MonotonicMilliseconds() { return ::GetTickCount64(); }

LocalDateTime LocalNow() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    LocalDateTime d;
    d.year = local.wYear;
    d.month = local.wMonth;
    d.day = local.wDay;
    d.hour = local.wHour;
    d.minute = local.wMinute;
    d.second = local.wSecond;
    return d;
}

}  // namespace blanq::platform
