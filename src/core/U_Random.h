// The process-wide pseudo-random generator behind random names and fill values: a 32-bit linear congruential
// generator (state * 134775813 + 1 mod 2^32), seeded from the high-resolution counter.
#pragma once

#include <cstddef>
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

// The bytes of the random pass and of the free-space fill: xoshiro256**, seeded anew for every object. Fast, not for
// secrets; its period is so long that no two pieces of one file, nor of two files, come out alike.
class PassBytes {
public:
    PassBytes();
    // Fresh bytes for every call: the generator never repeats a piece.
    void Fill(std::uint8_t* data, std::size_t size);

private:
    std::uint64_t state_[4];
};

}  // namespace blanq::random
