/*
 * Checks how TVigilVersion reads dotted text into four signed components, packs them into two
 * 32-bit halves and compares versions, and how ParseInteger32 reads a single number. The table
 * tests hold an input and its expected results in a row, and SCOPED_TRACE puts the row's name into
 * a failure message. The packing and comparing tests build their versions from text, so a fault in
 * parsing shows up there too.
 */
#include "update/U_Version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace blanq {
namespace {

constexpr std::uint32_t kAllBits = 4294967295u;

// Every reading example: the text, the four components it gives, and the printed forms.
TEST(VigilVersion, ReadsEveryKindOfText) {
    struct Case {
        const char* name;
        std::string text;
        std::int32_t major, minor, release, build;
        bool valid;
    };
    const Case cases[] = {
        {"four parts", "1.2.3.4", 1, 2, 3, 4, true},
        {"empty", "", 0, 0, 0, 0, false},
        {"one part", "5", 5, 0, 0, 0, true},
        {"two parts", "1.2", 1, 2, 0, 0, true},
        {"three parts", "1.2.3", 1, 2, 3, 0, true},
        {"five parts lose the fourth", "1.2.3.4.5", 1, 2, 3, 0, true},
        {"empty middle part", "1..3", 1, 0, 3, 0, true},
        {"ends in a dot", "1.2.3.", 1, 2, 3, 0, true},
        {"a single dot", ".", 0, 0, 0, 0, false},
        {"three dots", "...", 0, 0, 0, 0, false},
        {"CR LF spoils the last part", "1.2.3.4\r\n", 1, 2, 3, 0, true},
        {"LF before the appended parts", "1.2.3\n", 1, 2, 0, 0, true},
        {"trailing space", "1.2.3.4 ", 1, 2, 3, 0, true},
        {"leading spaces", " 7. 8", 7, 8, 0, 0, true},
        {"inner space", "1 2.3", 0, 3, 0, 0, true},
        {"tab before a number", "\t7.8", 0, 8, 0, 0, true},
        {"letter in front", "V1.2", 0, 2, 0, 0, true},
        {"letters only", "beta", 0, 0, 0, 0, false},
        {"above 65535", "70000.1", 0, 1, 0, 0, true},
        {"65535 stays", "65535.0.0.1", 65535, 0, 0, 1, true},
        {"eleven digits", "12345678901", 0, 0, 0, 0, false},
        {"largest 32-bit decimal is still too large", "2147483647.1", 0, 1, 0, 0, true},
        {"beyond the 32-bit range", "2147483648.1", 0, 1, 0, 0, true},
        {"hexadecimal marks", "$10.0x1F", 16, 31, 0, 0, true},
        {"more hexadecimal marks", "x1f.X2.0X3.$a", 31, 2, 3, 10, true},
        {"hexadecimal as a 32-bit pattern", "$FFFFFFFF.2", -1, 2, 0, 0, true},
        {"hexadecimal beyond 32 bits", "$100000000.2", 0, 2, 0, 0, true},
        {"hexadecimal mark without digits", "$.0x.x.3", 0, 0, 0, 3, true},
        {"hexadecimal with a bad digit", "$1G.1", 0, 1, 0, 0, true},
        {"signs", "+3.-1.0.0", 3, -1, 0, 0, true},
        {"negative stays negative", "-1.0.0.2", -1, 0, 0, 2, true},
        {"smallest 32-bit number", "-2147483648.0.0.1", -2147483647 - 1, 0, 0, 1, false},
        {"below the 32-bit range", "-2147483649.0.0.1", 0, 0, 0, 1, true},
        {"negative hexadecimal", "-$10.0", -16, 0, 0, 0, false},
        {"sign alone", "+.-.5", 0, 0, 5, 0, true},
        {"space after the sign", "- 1.2", 0, 2, 0, 0, true},
        {"leading zeros", "007.010", 7, 10, 0, 0, true},
        {"sum of negatives is not valid", "-1.0.0.1", -1, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TVigilVersion v(c.text);
        EXPECT_EQ(v.Major, c.major);
        EXPECT_EQ(v.Minor, c.minor);
        EXPECT_EQ(v.Release, c.release);
        EXPECT_EQ(v.Build, c.build);
        EXPECT_EQ(v.IsValid(), c.valid);
        EXPECT_EQ(v.Text(), std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.release) +
                                "." + std::to_string(c.build));
    }
}

TEST(VigilVersion, PacksAndPrintsTheHalves) {
    struct Case {
        const char* name;
        const char* text;
        std::uint32_t high, low;
        const char* highText;
        const char* lowText;
        const char* printed;
    };
    // A half is the upper component times 65536 plus the lower one: 1.2 gives 65538 and 3.4 gives
    // 196612. A major of -1 fills the upper 16 bits with ones, 4294967295 - 65535 = 4294901760,
    // while the printed text still shows -1.
    const Case cases[] = {
        {"ordinary", "1.2.3.4", 1u * 65536 + 2, 3u * 65536 + 4, "65538", "196612", "1.2.3.4"},
        {"all bits set", "65535.65535.65535.65535", kAllBits, kAllBits, "4294967295", "4294967295",
         "65535.65535.65535.65535"},
        {"negative major sets the upper bits", "-1.0.0.2", kAllBits - 65535, 2, "4294901760", "2", "-1.0.0.2"},
        {"zero", "", 0, 0, "0", "0", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TVigilVersion v(c.text);
        EXPECT_EQ(v.High(), c.high);
        EXPECT_EQ(v.Low(), c.low);
        EXPECT_EQ(v.HighText(), c.highText);
        EXPECT_EQ(v.LowText(), c.lowText);
        EXPECT_EQ(v.Text(), c.printed);
    }
}

TEST(VigilVersion, ComparesComponentByComponent) {
    struct Case {
        const char* name;
        const char* left;
        const char* right;
        bool newer;
    };
    const Case cases[] = {
        {"numeric, not textual", "1.10.0.0", "1.9.9.9", true},
        {"and not the other way", "1.9.9.9", "1.10.0.0", false},
        {"equal is not newer", "1.2.3.4", "1.2.3.4", false},
        {"build decides", "1.2.3.5", "1.2.3.4", true},
        {"major decides first", "2.0.0.0", "1.65535.65535.65535", true},
        {"signed comparison", "0.0.0.0", "-1.0.0.0", true},
        {"against nothing", "0.0.0.1", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TVigilVersion(c.left).IsNewerThan(TVigilVersion(c.right)), c.newer);
    }
}

// In the last check -1.0 packs to 4294901760, just one above the 4294901759 of 65534.65535, and so
// counts as newer. IsNewerThan, which compares signed components, would order these two the other
// way.
TEST(VigilVersion, ComparesWithPackedHalvesUnsigned) {
    const TVigilVersion v("1.2.3.4");
    const TVigilVersion same("1.2.3.4"), older("1.2.3.3"), newer("1.2.3.5");
    EXPECT_FALSE(v.IsNewerThanParts(same.High(), same.Low()));
    EXPECT_TRUE(v.IsNewerThanParts(older.High(), older.Low()));
    EXPECT_FALSE(v.IsNewerThanParts(newer.High(), newer.Low()));
    // The high half decides alone when it differs: 65539 for 1.3 beats 65538 for 1.2, even against
    // the largest low half.
    EXPECT_TRUE(TVigilVersion("1.3").IsNewerThanParts(TVigilVersion("1.2").High(), kAllBits));
    EXPECT_FALSE(TVigilVersion("1.2").IsNewerThanParts(TVigilVersion("1.3").High(), 0));
    // The halves compare unsigned: a negative major packs into the largest high half.
    EXPECT_TRUE(TVigilVersion("-1.0.0.0").IsNewerThanParts(TVigilVersion("65534.65535").High(), kAllBits));
}

TEST(VigilVersion, SetTextOverwritesEverything) {
    TVigilVersion v;
    EXPECT_EQ(v.Text(), "0.0.0.0");
    EXPECT_FALSE(v.IsValid());
    v.SetText("9.8.7.6");
    EXPECT_EQ(v.Text(), "9.8.7.6");
    // A shorter text must also clear the parts it lacks, or 8.7.6 would remain behind the 3.
    v.SetText("3");
    EXPECT_EQ(v.Text(), "3.0.0.0");
}

TEST(VigilVersion, ParseInteger32) {
    EXPECT_EQ(ParseInteger32("  +42"), 42);
    EXPECT_EQ(ParseInteger32("0XfF"), 255);
    EXPECT_EQ(ParseInteger32("2147483647"), 2147483647);
    // The digits are taken as a bit pattern, so the top bit makes the number negative. The
    // expected value is a subtraction because 2147483648 does not fit a 32-bit int.
    EXPECT_EQ(ParseInteger32("$80000000"), -2147483647 - 1);
    EXPECT_FALSE(ParseInteger32("42 ").has_value());
    EXPECT_FALSE(ParseInteger32("").has_value());
    EXPECT_FALSE(ParseInteger32("4.2").has_value());
}

}  // namespace
}  // namespace blanq
