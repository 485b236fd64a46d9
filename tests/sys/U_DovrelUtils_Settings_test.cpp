/*
 * Tests how a named setting is read and how product paths are recorded and read back, on Windows
 * against the registry and elsewhere against files under the XDG configuration folder. The
 * functions under test find their storage through the current user's registry or the environment,
 * so a test first deals with that state, then prepares the stored values, and reads last. An empty
 * text is the expected answer both for a value that is missing and for one whose stored type is
 * not a text.
 */
#include "sys/U_DovrelUtils.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <optional>
#include <string>
#include <vector>

#include "support/Registry.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

#ifdef _WIN32
// Windows keeps the values in the registry under HKEY_CURRENT_USER, the same keys another copy of the program and
// the maker's other products read.
using test::KeyExists;
using test::kMakerKey;
using test::kProgramKey;
using test::RawValue;
using test::ReadRaw;
using test::RegistryValuesKept;
using test::Utf16Bytes;

// Passes none on as well, which is how a test asks for the value to be absent. A failed write is
// reported with EXPECT, so the test goes on and its later checks show what followed.
void WriteRaw(const wchar_t* key, const wchar_t* name, const std::optional<RawValue>& value) {
    EXPECT_TRUE(test::WriteRegistryValue(key, name, value));
}

TEST(ReadSetting, LogModeFromTheProgramsRegistryKey) {
    const RegistryValuesKept kept({{kProgramKey, L"LogMode"}, {kMakerKey, L"LogMode"}});
    struct Case {
        const char* name;
        std::optional<RawValue> value;  // none: no such value
        std::string text;
    };
    // The number case holds the bytes 01 00 00 00 under REG_DWORD. Its value is 1, yet the
    // expected text is empty: the stored type decides, and no number is turned into a text.
    const DWORD one = 1;
    const auto* oneBytes = reinterpret_cast<const BYTE*>(&one);
    const Case cases[] = {
        {"a text 1", RawValue{REG_SZ, Utf16Bytes(L"1")}, "1"},
        {"a text 01", RawValue{REG_SZ, Utf16Bytes(L"01")}, "01"},
        {"an expandable text is a text too", RawValue{REG_EXPAND_SZ, Utf16Bytes(L"1")}, "1"},
        {"a number is not a text", RawValue{REG_DWORD, std::vector<BYTE>(oneBytes, oneBytes + sizeof one)}, ""},
        {"a list is not a text", RawValue{REG_MULTI_SZ, Utf16Bytes(L"1", true)}, ""},
        {"bytes are not a text", RawValue{REG_BINARY, Utf16Bytes(L"1")}, ""},
        {"absent value", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(kProgramKey, L"LogMode", c.value);
        EXPECT_EQ(ReadSetting("LogMode"), c.text);
    }
    // The maker's key holds product paths, not the program's settings.
    WriteRaw(kProgramKey, L"LogMode", std::nullopt);
    // A text that would come back as 1 if the lookup fell through to the maker's key.
    WriteRaw(kMakerKey, L"LogMode", RawValue{REG_SZ, Utf16Bytes(L"1")});
    EXPECT_EQ(ReadSetting("LogMode"), "");
    // Without the program's key there is nothing to read, and reading creates nothing.
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
    EXPECT_EQ(ReadSetting("LogMode"), "");
    // Asked after the read, since a read that opened the key by creating it would have brought it
    // back.
    EXPECT_FALSE(KeyExists(kProgramKey));
}

TEST(ProductPath, WrittenAsTextsInTheMakersRegistryKey) {
    const RegistryValuesKept kept({{kMakerKey, L"Blanq"}, {kMakerKey, L"Tidyra"}, {kProgramKey, L"Blanq"}});
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kMakerKey);
    // With the whole key gone this read meets no key at all, and the write after it has to create
    // one.
    EXPECT_EQ(ReadProductPath("Tidyra"), "");
    WriteProductPath("Blanq", "C:\\Program Files\\工具\\Blanq, the wiper\\blanq.exe");
    WriteProductPath("Tidyra", "C:\\Tidyra\\tidyra.exe");
    WriteProductPath("Tidyra", "D:\\Tidyra\\tidyra.exe");
    // A plain text value of the product's name, as the maker's other programs read it.
    const auto stored = ReadRaw(kMakerKey, L"Blanq");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    // The two escaped characters are the ones spelled directly in the UTF-8 path above, so the
    // stored bytes are compared with a UTF-16 text made without the write's own conversion.
    EXPECT_EQ(stored->bytes, Utf16Bytes(L"C:\\Program Files\\\u5DE5\u5177\\Blanq, the wiper\\blanq.exe"));
    EXPECT_EQ(ReadProductPath("Blanq"), "C:\\Program Files\\工具\\Blanq, the wiper\\blanq.exe");
    EXPECT_EQ(ReadProductPath("Tidyra"), "D:\\Tidyra\\tidyra.exe");
    EXPECT_EQ(ReadProductPath("Other"), "");
    // The product paths are not the program's settings.
    EXPECT_EQ(ReadSetting("Blanq"), "");
}

TEST(ProductPath, AValueOfAnotherTypeCountsAsAbsentAndIsWrittenOver) {
    const RegistryValuesKept kept({{kMakerKey, L"Tidyra"}});
    const DWORD seven = 7;
    const auto* sevenBytes = reinterpret_cast<const BYTE*>(&seven);
    WriteRaw(kMakerKey, L"Tidyra", RawValue{REG_DWORD, std::vector<BYTE>(sevenBytes, sevenBytes + sizeof seven)});
    EXPECT_EQ(ReadProductPath("Tidyra"), "");
    WriteProductPath("Tidyra", "C:\\Tidyra\\tidyra.exe");
    EXPECT_EQ(ReadProductPath("Tidyra"), "C:\\Tidyra\\tidyra.exe");
    EXPECT_EQ(ReadRaw(kMakerKey, L"Tidyra")->type, static_cast<DWORD>(REG_SZ));
}
#else

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The program's settings file and the maker's file under a configuration folder.
std::string ProgramFile(const std::string& config) { return config + "/VO Zoreroriz/Blanq.conf"; }
// This file lies beside the folder of the same name, not in it; the program's settings file is one
// level deeper.
std::string MakerFile(const std::string& config) { return config + "/VO Zoreroriz.conf"; }

TEST(ReadSetting, LogModeTexts) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no settings file at all
        std::string text;
        // True where the text is exactly 1. Both 01 and true give false, so the comparison is of
        // texts and not of numbers or truth values.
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
        // A new home for each case, so that the file of one case can't be found by the next; the
        // case without a file depends on it.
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
            // The test made no such folder in this case, so if it is there, the read made it.
            EXPECT_FALSE(Exists(config));
        }
    }
}

TEST(ProductPath, WrittenInTheMakersFileAndReadBack) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    // Neither missing nor config exists yet, so the first write has to make both levels before it
    // can make the file.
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
    // An unquoted comma makes a list and @ByteArray marks bytes, so neither value is a text. A
    // path with a comma that WriteProductPath itself wrote does read back whole, as an earlier
    // test shows.
    WriteFile(MakerFile(home.path()), "[General]\nTidyra=@ByteArray(/opt/tidyra)\nOther=a, b\n");
    EXPECT_EQ(ReadProductPath("Tidyra"), "");
    EXPECT_EQ(ReadProductPath("Other"), "");
    // Writing over it gives a text again, and the neighbour stays.
    WriteProductPath("Tidyra", "/opt/tidyra/tidyra");
    EXPECT_EQ(ReadProductPath("Tidyra"), "/opt/tidyra/tidyra");
    // Looked up in the raw file, because ReadProductPath gives an empty text for this list whether
    // it is still there or not.
    EXPECT_NE(ReadFile(MakerFile(home.path())).find("Other"), std::string::npos);
}

TEST(ProductPath, TheConfigurationFolderFollowsTheEnvironment) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    // Without XDG_CONFIG_HOME, and with a relative one, which the XDG rules pass over.
    for (const std::optional<std::string>& variable :
         {std::optional<std::string>(), std::optional<std::string>("rel")}) {
        SCOPED_TRACE(variable.value_or("unset"));
        isolated.Set("XDG_CONFIG_HOME", variable);
        WriteProductPath("Tidyra", "/t");
        EXPECT_TRUE(Exists(MakerFile(home.file(".config"))));
        EXPECT_EQ(ReadProductPath("Tidyra"), "/t");
    }
    // Neither a configuration folder nor a home: nothing can be kept, and nothing fails.
    isolated.Set("XDG_CONFIG_HOME", std::nullopt);
    // Both variables have to go: with HOME left, the fallback used in the loop would still find a
    // folder.
    isolated.Set("HOME", std::nullopt);
    WriteProductPath("Tidyra", "/x");
    EXPECT_EQ(ReadProductPath("Tidyra"), "");
    EXPECT_EQ(ReadSetting("LogMode"), "");
}

#endif

}  // namespace
}  // namespace blanq
