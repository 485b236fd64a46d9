#include "core/U_Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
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

// The pass and the free-space fill write these bytes over what is to go: a piece that came out as an earlier one
// (of the same file or of another) is what storage that keeps repeated content once would not write at all. Every
// eight bytes of every call must be new, and so must the last seven of a size that is no multiple of eight, also
// against the start of the next call; nothing is written beyond the size asked for.
TEST(PassBytes, EveryCallOfEveryObjectGivesBytesNotGivenBefore) {
    constexpr std::uint8_t kUntouched = 0xA5;
    random::PassBytes first;
    random::PassBytes second;
    // Whole words, and seven-byte pieces (a call's tail and its first seven bytes) apart from them.
    std::set<std::string> pieces;
    std::size_t repeats = 0;
    const auto add = [&](const std::uint8_t* at, std::size_t size) {
        if (!pieces.insert(std::string(reinterpret_cast<const char*>(at), size)).second) ++repeats;
    };
    for (const std::size_t size :
         {std::size_t{4096}, std::size_t{15}, std::size_t{4103}, std::size_t{15}, std::size_t{8}}) {
        for (random::PassBytes* bytes : {&first, &second}) {
            SCOPED_TRACE(testing::Message() << "size " << size << (bytes == &first ? ", first" : ", second"));
            std::vector<std::uint8_t> piece(size + 8, kUntouched);
            bytes->Fill(piece.data(), size);
            for (std::size_t i = 0; i + 8 <= size; i += 8) add(piece.data() + i, 8);
            add(piece.data(), 7);
            if (size % 8 == 7) add(piece.data() + size - 7, 7);
            EXPECT_EQ(std::vector<std::uint8_t>(piece.begin() + static_cast<std::ptrdiff_t>(size), piece.end()),
                      std::vector<std::uint8_t>(8, kUntouched));
        }
    }
    EXPECT_EQ(repeats, 0u);
}

}  // namespace
}  // namespace blanq
