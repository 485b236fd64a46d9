#include "platform/Clock.h"

#include <ctime>

namespace blanq::platform {

bool QueryPerformanceCounter(std::uint64_t& value) {
    struct timespec t {};
    if (::clock_gettime(CLOCK_MONOTONIC, &t) != 0) return false;
    value = static_cast<std::uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(t.tv_nsec);
    return true;
}

// Keeps the low 32 bits, so the count wraps to 0 after 4294967296 ms, about 49.7 days.
std::uint32_t TickCount() { return static_cast<std::uint32_t>(MonotonicMilliseconds()); }

std::uint64_t MonotonicMilliseconds() {
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000ULL + static_cast<std::uint64_t>(t.tv_nsec) / 1000000ULL;
}

LocalDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace blanq::platform
