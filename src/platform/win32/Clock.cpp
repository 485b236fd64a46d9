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
    return LocalDateTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace blanq::platform
