#include "core/U_Random.h"

#include <mutex>

#include "platform/Clock.h"

namespace blanq::random {
namespace {

// The workers of a deletion run draw their random names at the same time; each draw is one step of the state.
std::mutex g_lock;
std::uint32_t g_state = 0;  // guarded by g_lock
std::function<std::uint32_t()> g_seedSource;

std::uint32_t NewSeed() {
    if (g_seedSource) return g_seedSource();
    std::uint64_t counter = 0;
    if (platform::QueryPerformanceCounter(counter)) return static_cast<std::uint32_t>(counter);
    return platform::TickCount();
}

}  // namespace

void Randomize() {
    const std::uint32_t seed = NewSeed();
    const std::lock_guard lock(g_lock);
    g_state = seed;
}

std::uint32_t Random(std::uint32_t range) {
    const std::lock_guard lock(g_lock);
    g_state = g_state * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(g_state) * range) >> 32);
}

std::uint32_t Seed() {
    const std::lock_guard lock(g_lock);
    return g_state;
}

void SetSeed(std::uint32_t seed) {
    const std::lock_guard lock(g_lock);
    g_state = seed;
}

void SetSeedSourceForTesting(std::function<std::uint32_t()> source) { g_seedSource = std::move(source); }

}  // namespace blanq::random
