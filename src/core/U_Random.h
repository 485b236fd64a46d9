// The process-wide pseudo-random generator behind random names and fill values: a 32-bit linear congruential
// generator (state * 134775813 + 1 mod 2^32), seeded from the high-resolution counter.
#pragma once

#include <cstdint>
#include <functional>

namespace blanq::random {

// Seeds from the low 32 bits of the high-resolution counter, or the millisecond tick count without one.
void Randomize();

// Advances the state and returns a number below range (0 when range is 0).
std::uint32_t Random(std::uint32_t range);

std::uint32_t Seed();
void SetSeed(std::uint32_t seed);

// Replaces the counter that Randomize reads; an empty function restores it. Lets tests predict random names.
void SetSeedSourceForTesting(std::function<std::uint32_t()> source);

}  // namespace blanq::random
