#include "core/U_Random.h"

#include "platform/Clock.h"

namespace blanq::random {
namespace {

std::uint32_t g_state = 0;
std::function<std::uint32_t()> g_seedSource;

}  // namespace

void Randomize() {
    if (g_seedSource) {
        g_state = g_seedSource();
        return;
    }
    std::uint64_t counter = 0;
    if (platform::QueryPerformanceCounter(counter))
        g_state = static_cast<std::uint32_t>(counter);
    else
        g_state = platform::TickCount();
}

std::uint32_t Random(std::uint32_t range) {
    g_state = g_state * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(g_state) * range) >> 32);
}

std::uint32_t Seed() { return g_state; }
void SetSeed(std::uint32_t seed) { g_state = seed; }

void SetSeedSourceForTesting(std::function<std::uint32_t()> source) { g_seedSource = std::move(source); }

}  // namespace blanq::random
