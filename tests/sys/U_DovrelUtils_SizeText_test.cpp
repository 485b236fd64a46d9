#include <gtest/gtest.h>

#include <cstdint>

#include "sys/U_DovrelUtils.h"

namespace blanq {
namespace {

TEST(FormatSizeText, WritesEachUnitAsTheListShowsIt) {
    constexpr std::int64_t K = 1024, M = K * K, G = M * K, T = G * K;
    struct Case {
        std::int64_t size;
        const char* text;
    };
    const Case cases[] = {
        {0, "0    b."},
        {5, "5    b."},
        {1023, "1023 b."},
        {1024, "1 Kb."},
        {1500, "1.46 Kb."},
        {1536, "1.5 Kb."},
        {10240, "10 Kb."},
        {1047552, "1023 Kb."},  // v = 1023: at least 1000, written whole
        {1048000, "1023 Kb."},  // v = 1023.4375, truncated
        {1048576, "1 Mb."},
        {5000000, "4.77 Mb."},
        {1023487, "999 Kb."},   // v = 999.49..., three digits
        {1023500, "1000 Kb."},  // v = 999.51...: rounds to 1000, written out instead of in exponent form
        {3 * G / 2, "1.5 Gb."},
        {T, "1 Tb."},
        {999 * T, "999 Tb."},
        {2048 * T, "2048 Tb."},  // beyond Tb. the unit stays and the number grows
        {INT64_MAX, "8388608 Tb."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FormatSizeText(c.size), c.text);
    }
}

}  // namespace
}  // namespace blanq
