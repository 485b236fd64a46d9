#include "core/U_Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace blanq {
namespace {

// Several workers of one run draw random names at once: no draw may be lost or see a half-written state.
TEST(RandomGenerator, DrawsFromSeveralThreadsEachAdvanceTheStateOnce) {
    constexpr int kThreads = 4;
    constexpr int kDraws = 50000;
    constexpr std::uint32_t kSeed = 12345;
    std::uint32_t expected = kSeed;
    for (int i = 0; i < kThreads * kDraws; ++i) expected = expected * 134775813u + 1u;

    random::SetSeed(kSeed);
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.emplace_back([] {
                for (int i = 0; i < kDraws; ++i) (void)random::Random(62);
            });
    }
    EXPECT_EQ(random::Seed(), expected);
}

}  // namespace
}  // namespace blanq
