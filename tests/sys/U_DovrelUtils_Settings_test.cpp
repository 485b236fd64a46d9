#include "sys/U_DovrelUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The program's settings file and the maker's file under a configuration folder.
std::string ProgramFile(const std::string& config) { return config + "/VO Zoreroriz/Blanq.conf"; }
std::string MakerFile(const std::string& config) { return config + "/VO Zoreroriz.conf"; }

TEST(ReadSetting, LogModeTexts) {
    struct Case {
        const char* name;
        std::optional<std::string> file;   // none: no settings file at all
        std::string text;
        bool verbose;
    };
    const Case cases[] = {
        {"1", "[General]\nLogMode=1\n", "1", true},
        {"01", "[General]\nLogMode=01\n", "01", false},
        {"true", "[General]\nLogMode=true\n", "true", false},
        {"quoted 1", "[General]\nLogMode=\"1\"\n", "1", true},
        {"1 before any section", "LogMode=1\n", "1", true},
        {"absent value", "[General]\nOther=1\n", "", false},
        {"no file", std::nullopt, "", false},
        {"a list is not a text", "[General]\nLogMode=1, 2\n", "", false},
        {"a byte array is not a text", "[General]\nLogMode=@ByteArray(1)\n", "", false},
        {"in another group", "[Log]\nLogMode=1\n", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        test::IsolatedHome isolated(home.path());
        const std::string config = home.file("config");
        isolated.Set("XDG_CONFIG_HOME", config);
        if (c.file) {
            ::mkdir(config.c_str(), 0700);
            ::mkdir((config + "/VO Zoreroriz").c_str(), 0700);
            WriteFile(ProgramFile(config), *c.file);
        }
        const std::string text = ReadSetting("LogMode");
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text == "1", c.verbose);
        // Reading creates nothing.
        if (!c.file) {
            EXPECT_FALSE(Exists(config));
        }
    }
}

TEST(ProductPath, WrittenInTheMakersFileAndReadBack) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    const std::string config = home.file("missing/config");
    isolated.Set("XDG_CONFIG_HOME", config);

    EXPECT_EQ(ReadProductPath("Tidyra"), "");
    WriteProductPath("Blanq", "/opt/工具/Blanq, the wiper/blanq");
    WriteProductPath("Tidyra", "/usr/bin/tidyra");
    WriteProductPath("Tidyra", "/opt/tidyra/tidyra");
    EXPECT_TRUE(Exists(MakerFile(config)));
    EXPECT_EQ(ReadProductPath("Blanq"), "/opt/工具/Blanq, the wiper/blanq");
    EXPECT_EQ(ReadProductPath("Tidyra"), "/opt/tidyra/tidyra");
    EXPECT_EQ(ReadProductPath("Other"), "");
    // The product paths are not the program's settings.
    EXPECT_EQ(ReadSetting("Blanq"), "");
    EXPECT_NE(ReadFile(MakerFile(config)).find("Tidyra"), std::string::npos);
}

TEST(ProductPath, RecordingTheSamePathAgainLeavesTheFileAsItIs) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    isolated.Set("XDG_CONFIG_HOME", home.path());
    WriteProductPath("Blanq", "/opt/blanq/blanq");
    struct stat before {};
    ASSERT_EQ(::stat(MakerFile(home.path()).c_str(), &before), 0);
    WriteProductPath("Blanq", "/opt/blanq/blanq");
    struct stat after {};
    ASSERT_EQ(::stat(MakerFile(home.path()).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // a rewrite would have put a new file in its place
    // A different path is written.
    WriteProductPath("Blanq", "/usr/bin/blanq");
    EXPECT_EQ(ReadProductPath("Blanq"), "/usr/bin/blanq");
}

TEST(ProductPath, AValueOfAnotherTypeCountsAsAbsent) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    isolated.Set("XDG_CONFIG_HOME", home.path());
    WriteFile(MakerFile(home.path()), "[General]\nTidyra=@ByteArray(/opt/tidyra)\nOther=a, b\n");
    EXPECT_EQ(ReadProductPath("Tidyra"), "");
    EXPECT_EQ(ReadProductPath("Other"), "");
    // Writing over it gives a text again, and the neighbour stays.
    WriteProductPath("Tidyra", "/opt/tidyra/tidyra");
    EXPECT_EQ(ReadProductPath("Tidyra"), "/opt/tidyra/tidyra");
    EXPECT_NE(ReadFile(MakerFile(home.path())).find("Other"), std::string::npos);
}

TEST(ProductPath, TheConfigurationFolderFollowsTheEnvironment) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    // Without XDG_CONFIG_HOME, and with a relative one, which the XDG rules pass over.
    for (const std::optional<std::string>& variable : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
        SCOPED_TRACE(variable.value_or("unset"));
        isolated.Set("XDG_CONFIG_HOME", variable);
        WriteProductPath("Tidyra", "/t");
        EXPECT_TRUE(Exists(MakerFile(home.file(".config"))));
        EXPECT_EQ(ReadProductPath("Tidyra"), "/t");
    }
    // Neither a configuration folder nor a home: nothing can be kept, and nothing fails.
    isolated.Set("XDG_CONFIG_HOME", std::nullopt);
    isolated.Set("HOME", std::nullopt);
    WriteProductPath("Tidyra", "/x");
    EXPECT_EQ(ReadProductPath("Tidyra"), "");
    EXPECT_EQ(ReadSetting("LogMode"), "");
}

}  // namespace
}  // namespace blanq
