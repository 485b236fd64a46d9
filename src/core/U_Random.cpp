#include "core/U_Random.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/Clock.h"

namespace blanq::random {
namespace {

// The workers of a deletion run draw their random names at the same time; each draw is one step of the state.
std::mutex g_lock;
std::uint32_t g_state = 0;  // guarded by g_lock
std::function<std::uint32_t()> g_seedSource;

std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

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

PassBytes::PassBytes() {
    // The process's own start value, the clock and a count of objects together: every file gets a fresh seed.
    static const std::uint64_t processSeed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    static std::atomic<std::uint64_t> made{0};
    std::uint64_t counter = 0;
    platform::QueryPerformanceCounter(counter);
    std::uint64_t mix = processSeed ^ (counter * 0x9E3779B97F4A7C15ull) ^ (made.fetch_add(1) << 17);
    for (std::uint64_t& word : state_) word = SplitMix(mix);
}

void PassBytes::Fill(std::uint8_t* data, std::size_t size) {
    // The state in locals while the bytes are made: written through a byte pointer, the output may alias the
    // members, and the compiler would store and load all four words for every eight bytes.
    std::uint64_t s0 = state_[0], s1 = state_[1], s2 = state_[2], s3 = state_[3];
    const auto next = [&] {
        const std::uint64_t result = Rotl(s1 * 5, 7) * 9;
        const std::uint64_t t = s1 << 17;
        s2 ^= s0;
        s3 ^= s1;
        s1 ^= s2;
        s0 ^= s3;
        s2 ^= t;
        s3 = Rotl(s3, 45);
        return result;
    };
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint64_t word = next();
        std::memcpy(data + i, &word, 8);
    }
    if (i < size) {
        const std::uint64_t word = next();
        std::memcpy(data + i, &word, size - i);
    }
    state_[0] = s0;
    state_[1] = s1;
    state_[2] = s2;
    state_[3] = s3;
}

}  // namespace blanq::random
