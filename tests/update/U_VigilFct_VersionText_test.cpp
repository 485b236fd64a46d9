/*
 * Pins down the version text shown for an installed program, from small text helpers up to the
 * full staged derivation. The fixtures build an in-memory registry with uninstall entries and
 * write small PE files whose version resource is chosen per case, so an expected text can be
 * traced to one source. Tables of cases then run the text functions, the uninstall-list lookups,
 * the per-product sources and the file parsers on their own. The last tests call
 * GetDisplayedVersion on a temporary folder plus a registry, where several sources compete and the
 * expected text tells which one won. Two of them also read a trail that records which files were
 * derived and how often a known file was named again.
 */
#include "update/U_VigilFct_VersionText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "support/PeImageBuilder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "sys/U_Registry.h"
#include "update/U_VigilFct_VersionText_Files.h"
#include "versioninfo/VersionInfoWriter.h"

namespace blanq {
namespace {

using test::TempDir;
using test::WriteFile;

// The trailing backslash matters, because fixtures append an entry's key name directly to this
// text.
constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kUninstall32[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Passed as the prefix argument of a lookup, which then reads just the list under that prefix and
// does not go on to another half.
constexpr char kWow64Prefix[] = "Wow6432Node\\";
// The fixture folder macro must expand to something std::string can be built from. These two
// prefixes hold different registry files, so one test can switch between them and see different
// answers.
const std::string kCodecsPrefix = std::string(BLANQ_FIXTURE_DIR) + "/wine/codecs64";
const std::string kPrefix64 = std::string(BLANQ_FIXTURE_DIR) + "/wine/prefix64";

// ---- registry fixtures ----

struct UninstallEntry {
    // One subkey of the uninstall list. The key only has to be unique within its half, since a
    // second entry with the same key would overwrite the first one's values.
    const char* key;
    const char* displayName;
    const char* displayVersion;  // nullptr: no DisplayVersion value
    // Left out in most rows, which puts the entry in the ordinary list. True moves it under the
    // Wow6432Node path.
    bool in32BitHalf = false;
};

// Writes the entries in the given order, which matters to the cases about the first or last match.
// The function returns void because ASSERT_TRUE needs that, and a failed assertion leaves only
// this helper, so the calling test still runs on.
void AddEntries(MemoryRegistry& registry, std::initializer_list<UninstallEntry> entries) {
    for (const UninstallEntry& e : entries) {
        const std::string key = std::string(e.in32BitHalf ? kUninstall32 : kUninstall) + e.key;
        ASSERT_TRUE(
            registry.SetValue(RegistryRoot::LocalMachine, key, "DisplayName", RegistryValue::String(e.displayName)));
        // A null version leaves the value out altogether, which is different from storing an empty
        // string. A test can then add a value of another type itself.
        if (e.displayVersion)
            registry.SetValue(RegistryRoot::LocalMachine, key, "DisplayVersion",
                              RegistryValue::String(e.displayVersion));
    }
}

// A 64-bit system's registry: the 32-bit programs' keys lie in their own half.
void MakeWow64Layout(MemoryRegistry& registry) {
    // The flag tells the registry to act as a 64-bit system's, and the key makes the 32-bit half
    // exist even when no entry is put there.
    registry.SetWow64Layout(true);
    ASSERT_TRUE(registry.CreateKey(RegistryRoot::LocalMachine, "SOFTWARE\\Wow6432Node"));
}

// ---- program fixtures ----

using VersionStrings = std::vector<std::pair<std::string, std::string>>;

// A small PE program carrying a version resource: the fixed file version and the given strings, in one US English
// table.
void WriteProgram(const std::string& path, const char* fixedVersion, const VersionStrings& strings) {
    // The path is text to version block to PE image to file, so the code under test reads a real
    // version resource from disk rather than a mock.
    versioninfo::VersionInfoContent content;
    const auto fixed = versioninfo::ParseFourPartVersion(fixedVersion);
    ASSERT_TRUE(fixed.has_value()) << fixedVersion;
    // Both fixed versions get the same number, so a case can make file and product version differ
    // only through the strings.
    content.fileVersion = *fixed;
    content.productVersion = *fixed;
    content.language = 0x0409;
    // 0x04B0 is 1200, the code page number for UTF-16, in which the strings of the block are
    // stored.
    content.codePage = 0x04B0;
    // Names and values have to be valid UTF-8, because the conversion results are used without a
    // check. Their order is kept.
    for (const auto& [name, value] : strings)
        content.strings.emplace_back(*versioninfo::Utf8ToUtf16(name), *versioninfo::Utf8ToUtf16(value));
    const auto block = versioninfo::WriteVersionInfo(content);
    ASSERT_TRUE(block.has_value());
    const auto image = test::BuildPeImage(*block);
    // The image contains zero bytes, so the string is built from a pair of iterators. Building it
    // from a char pointer would stop at the first zero.
    WriteFile(path, std::string(image.bytes.begin(), image.bytes.end()));
}

// Builds the usual string set, with the product name also serving as the description. The two
// versions are free text and may be empty or disagree with the fixed version passed to
// WriteProgram, which is how the stage cases set one source against another.
VersionStrings Product(const std::string& product, const std::string& company, const std::string& fileVersion,
                       const std::string& productVersion) {
    return {{"CompanyName", company}, {"FileDescription", product}, {"FileVersion", fileVersion},
            {"InternalName", ""},     {"ProductName", product},     {"ProductVersion", productVersion}};
}

// Turns a failed creation into a test failure that shows the path. Cases that need nested folders
// create the parent first.
void MakeFolder(const std::string& path) { ASSERT_TRUE(test::MakeFolder(path)) << path; }

// Makes the bytes of a UTF-16 little-endian text file: the mark FF FE, then the low byte before
// the high byte of each unit. For example, U+00E9 becomes E9 00. A character outside the basic
// plane arrives as two units and is written as two pairs.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// ---- version text functions ----

TEST(VersionTextFunctions, EveryExample) {
    // The results are computed while the table is being built, so all calls have been made before
    // the first comparison. The name only serves to identify a failing row.
    struct Case {
        const char* name;
        std::string result;
        std::string expected;
    };
    const Case cases[] = {
        {"leading: commas become dots", LeadingVersionChars("1, 2, 3"), "1.2.3"},
        {"leading: stops at a letter", LeadingVersionChars("5.2 beta"), "5.2"},
        {"leading: stops at the first other character", LeadingVersionChars("121.0b3"), "121.0"},
        {"leading: letter first", LeadingVersionChars("v1.2"), ""},
        {"leading: spaces skipped", LeadingVersionChars(" 1 . 2 "), "1.2"},
        {"archiver: build in parentheses", ArchiverVersionText("22.5 (13114)"), "22.5.13114.0"},
        {"archiver: last character never looked at", ArchiverVersionText("22.51"), "22.5.0.0"},
        {"archiver: a dot before the last character stays", ArchiverVersionText("22.5.1"), "22.5..0"},
        {"archiver: text after the number", ArchiverVersionText("10.0 SR-1 (6685)"), "10.0.6685.0"},
        {"archiver: four parts stay", ArchiverVersionText("1.2.3.45"), "1.2.3.4"},
        {"archiver: empty", ArchiverVersionText(""), ".0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    struct Check {
        const char* name;
        bool result;
        bool expected;
    };
    // The two checks differ on empty input: an empty text passes IsVersionText, since it holds no
    // wrong character, but fails IsNonNullVersion. Passing the first check therefore does not mean
    // that a version is present.
    const Check tests[] = {
        {"version text: digits and dots", IsVersionText("1.2.3"), true},
        {"version text: empty", IsVersionText(""), true},
        {"version text: a letter", IsVersionText("1.2b"), false},
        {"version text: a space", IsVersionText("1.2 "), false},
        {"non-null: ordinary", IsNonNullVersion("0.0.0.1"), true},
        {"non-null: zero", IsNonNullVersion("0.0.0.0"), false},
        {"non-null: empty", IsNonNullVersion(""), false},
        {"non-null: unreadable", IsNonNullVersion("beta"), false},
    };
    for (const Check& t : tests) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.result, t.expected);
    }
}

// ---- uninstall-list lookups ----

class UninstallLookups : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so every test starts from a freshly filled registry.
    void SetUp() override {
        MakeWow64Layout(registry_);
        AddEntries(registry_, {
                                  {"alpha", "Alpha Tool 1.2", "1.2"},
                                  {"alpha64", "Alpha Tool 1.10 (x64)", "1.10"},
                                  {"launchy", "Launchy 2.5", "2.5.0"},
                                  {"launchyPortable", "Launchy-2.1 Portable", "2.1"},
                                  {"same1", "Same App", "2.0"},
                                  {"same2", "Same App", "2.0.0.0"},
                                  {"named", "Beta Only", "beta"},
                                  {"odd", "Odd Tool", nullptr},
                                  {"alpha32", "Alpha Tool 0.9", "0.9", true},
                                  {"viewer32", "Beta Viewer 3.4.5", "3.4", true},
                                  {"gamma32", "Gamma 7 Edition 1.2.3", "1.2.3", true},
                              });
        // Entries whose name is no plain string, or whose version is no string, do not count.
        const std::string hidden = std::string(kUninstall) + "hidden";
        // The version below is a good string, so an empty result for this entry can only come from
        // the type of its name.
        registry_.SetValue(RegistryRoot::LocalMachine, hidden, "DisplayName", RegistryValue::ExpandString("Hidden 5"));
        registry_.SetValue(RegistryRoot::LocalMachine, hidden, "DisplayVersion", RegistryValue::String("5.0"));
        // AddEntries has already given this key its name but no version. The number added here
        // makes the name match while the version is unusable.
        registry_.SetValue(RegistryRoot::LocalMachine, std::string(kUninstall) + "odd", "DisplayVersion",
                           RegistryValue::DWord(7));
    }

    MemoryRegistry registry_;
};

TEST_F(UninstallLookups, EveryKind) {
    // The lookups are reached through the const reader interface, so they cannot change the
    // entries that later rows rely on.
    const RegistryReader& r = registry_;
    struct Case {
        const char* name;
        std::string result;
        std::string expected;
    };
    // An empty prefix searches the 64-bit list and turns to the 32-bit one only when that gives
    // nothing; any other prefix is searched alone. So "beta viewer" finds 3.4 with no prefix but
    // nothing with "Other\\". The second-word lookup changes its method on the repeat: for "Gamma
    // 7 Edition 1.2.3" the second word would give 7, yet the name tail's 1.2.3 is expected. The
    // first-word lookup finds nothing for "tool", which is never the first word of a name.
    const Case cases[] = {
        {"display version: newest, not first", UninstallDisplayVersion("alpha tool", "", r), "1.10"},
        {"display version: equal versions keep the first", UninstallDisplayVersion("same app", "", r), "2.0"},
        {"display version: unreadable versions never win", UninstallDisplayVersion("beta only", "", r), ""},
        {"display version: not a string", UninstallDisplayVersion("odd tool", "", r), ""},
        {"display version: name not a plain string", UninstallDisplayVersion("hidden", "", r), ""},
        {"display version: empty name matches nothing", UninstallDisplayVersion("", "", r), ""},
        {"display version: no match", UninstallDisplayVersion("nothing", "", r), ""},
        {"display version: 32-bit half when the 64-bit one has none", UninstallDisplayVersion("BETA VIEWER", "", r),
         "3.4"},
        {"display version: 32-bit half not read when found", UninstallDisplayVersion("alpha", "", r), "1.10"},
        {"display version: a prefix reads only its list", UninstallDisplayVersion("alpha tool", kWow64Prefix, r),
         "0.9"},
        {"display version: a prefix is not repeated", UninstallDisplayVersion("beta viewer", "Other\\", r), ""},
        {"with: both texts", UninstallDisplayVersionWith("alpha", "X64", "", r), "1.10"},
        {"without: the other text excluded", UninstallDisplayVersionWithout("alpha", "x64", "", r), "1.2"},
        {"without: 32-bit half", UninstallDisplayVersionWithout("viewer", "x64", "", r), "3.4"},
        {"name tail: last run of digits and dots", UninstallVersionByNameTail("launchy", "", r), "2.5"},
        {"name tail: the run may be a platform's number", UninstallVersionByNameTail("alpha tool", "", r), "64"},
        {"name tail: 32-bit half", UninstallVersionByNameTail("gamma", "", r), "1.2.3"},
        {"first word tail: words end at hyphens", UninstallVersionByFirstWordTail("LAUNCHY", "", r), "2.5"},
        {"first word tail: first word only", UninstallVersionByFirstWordTail("tool", "", r), ""},
        {"second word: last match wins", UninstallVersionBySecondWord("launchy", "", r), "2.1"},
        {"second word: repeated as name tail", UninstallVersionBySecondWord("gamma", "", r), "1.2.3"},
        {"second word: a prefix is not repeated", UninstallVersionBySecondWord("gamma", "Other\\", r), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(UninstallLookup, A32BitRegistryHasOneList) {
    // A registry without the 32-bit programs' half: its key of that name is an ordinary list.
    MemoryRegistry registry;
    // SetWow64Layout is not called here, so the registry keeps its default of a single list.
    AddEntries(registry, {{"viewer", "Viewer 1.0", "1.0"}});
    EXPECT_EQ(UninstallDisplayVersion("viewer", "", registry), "1.0");
    EXPECT_EQ(UninstallDisplayVersion("missing", "", registry), "");
    // Here even the uninstall key itself is absent, and the lookup must answer with an empty text
    // rather than fail.
    MemoryRegistry empty;
    EXPECT_EQ(UninstallDisplayVersion("viewer", "", empty), "");
}

// ---- product sources ----

TEST(ProductSources, RegistrySources) {
    // The source is kept as a function and not as a result, because each case gets its own
    // registry later in the loop. The entries member only refers to an array that lives as long as
    // the table, so a Case must not be copied to a place that outlives it.
    struct Case {
        const char* name;
        std::initializer_list<UninstallEntry> entries;
        std::function<std::string(const RegistryReader&)> source;
        std::string expected;
    };
    const Case cases[] = {
        {"gimp: name tail",
         {{"gimp", "GIMP 2.10.36", "2.10.36"}},
         [](auto& r) { return GetGimpVersion(r); },
         "2.10.36"},
        {"gimp: display version when the tail has no dot",
         {{"gimp", "GIMP 2", "2.8.22"}},
         [](auto& r) { return GetGimpVersion(r); },
         "2.8.22"},
        {"xvid: display version when newer",
         {{"xvid", "Xvid Video Codec 1.3", "1.3.7"}},
         [](auto& r) { return GetXvidVersion(r); },
         "1.3.7"},
        {"xvid: first word tail otherwise",
         {{"xvid", "XviD-1.3.2 codec 1.3.5", "1.3.2"}},
         [](auto& r) { return GetXvidVersion(r); },
         "1.3.5"},
        {"office: the suite's own name",
         {{"oo", "OpenOffice.org 3.3", "3.3.9567"}},
         [](auto& r) { return GetOpenOfficeVersion(r); },
         "3.3.9567"},
        {"office: name tail with the build of the display version",
         {{"aoo", "Apache OpenOffice 4.1.5", "4.15.9789"}},
         [](auto& r) { return GetOpenOfficeVersion(r); },
         "4.1.5.9789"},
        {"office: nothing installed", {}, [](auto& r) { return GetOpenOfficeVersion(r); }, "0.0.0.0"},
        {"malwarebytes: installed",
         {{"mbam", "Malwarebytes Anti-Malware version 1.75", "1.75.0.1300"}},
         [](auto& r) { return std::string(IsMalwarebytesInstalled(r) ? "yes" : "no"); },
         "yes"},
        {"malwarebytes: not installed",
         {},
         [](auto& r) { return std::string(IsMalwarebytesInstalled(r) ? "yes" : "no"); },
         "no"},
        {"ffdshow: uninstall entry first",
         {{"ffdshow_is1", "ffdshow [rev 4500] [2012-10-05]", "1.2.4500"}},
         [](auto& r) { return GetFfdshowVersion(r); },
         "1.2.4500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry registry;
        AddEntries(registry, c.entries);
        EXPECT_EQ(c.source(registry), c.expected);
    }
}

// The revision number picks the first two parts: up to 3402 gives 1.0, 3403 to 4422 gives 1.1, and
// from 4423 on 1.2. The rows sit on both sides of each limit, so moving a limit by one breaks a
// row. A stored zero gives "0", which is not the same as having no revision.
TEST(ProductSources, FfdshowRevisionNumbers) {
    struct Case {
        const char* name;
        std::uint32_t revision;
        std::string expected;
    };
    const Case cases[] = {
        {"first generation", 3402, "1.0.3402"},
        {"second generation", 3403, "1.1.3403"},
        {"last of the second", 4422, "1.1.4422"},
        {"third generation", 4423, "1.2.4423"},
        {"no revision", 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry registry;
        registry.SetValue(RegistryRoot::LocalMachine, "SOFTWARE\\GNU\\ffdshow", "revision",
                          RegistryValue::DWord(c.revision));
        EXPECT_EQ(GetFfdshowVersion(registry), c.expected);
    }
    // No value and a value of the wrong type both give an empty text. The string "3402" is not
    // converted, although the same number as a DWORD gives a version.
    MemoryRegistry none;
    EXPECT_EQ(GetFfdshowVersion(none), "");
    MemoryRegistry text;
    text.SetValue(RegistryRoot::LocalMachine, "SOFTWARE\\GNU\\ffdshow", "revision", RegistryValue::String("3402"));
    EXPECT_EQ(GetFfdshowVersion(text), "");
}

// The steps build on one another, since the folder and the registry carry over from one
// expectation to the next.
TEST(ProductSources, MalwarebytesChangeLog) {
    TempDir temp;
    const std::string folder = temp.path() + "/";
    MemoryRegistry registry;
    EXPECT_EQ(GetMalwarebytesVersion(folder, registry), "");
    WriteFile(folder + "changes.txt", "Malwarebytes Anti-Malware 1.75.0.1300\r\n\r\n* Fixed things\r\n");
    EXPECT_EQ(GetMalwarebytesVersion(folder, registry), "1.75.0.1300");
    // This replaces the earlier log. The part "v2" comes out as 0 and the text is filled up to
    // four parts, hence 0.1.0.0.
    WriteFile(folder + "changes.txt", "Release v2.1\n");
    EXPECT_EQ(GetMalwarebytesVersion(folder, registry), "0.1.0.0");
    // The log from the step above is still there, so this result shows that the uninstall entry is
    // preferred to the file.
    AddEntries(registry, {{"mbam", "Malwarebytes Anti-Malware 1.80", "1.80.2.1012"}});
    EXPECT_EQ(GetMalwarebytesVersion(folder, registry), "1.80.2.1012");
}

// The function takes the path of a program and looks at the folders beside it. Dropping the last
// part turns both 120.0.6099.130 and 120.0.6099.71 into 120.0.6099, which beats 119.0.6045. The
// names without a usable number must not disturb the choice.
TEST(ProductSources, HighestSubfolderVersion) {
    TempDir temp;
    const std::string folder = temp.path() + platform::kPathDelimiter;
    for (const char* name : {"119.0.6045.199", "120.0.6099.130", "SetupMetrics", "120.0.6099.71", ".hidden.9"})
        MakeFolder(folder + name);
    WriteFile(folder + "999.0.0.1.txt", "x");
    WriteFile(folder + "chrome.exe", "x");
    // Each folder's name loses its last dot-part; the first of equal versions stays.
    EXPECT_EQ(GetHighestSubfolderVersion(folder + "chrome.exe"), "120.0.6099");
    // There are no subfolders here, and the program itself does not exist either. The answer is an
    // empty text.
    TempDir bare;
    EXPECT_EQ(GetHighestSubfolderVersion(bare.path() + platform::kPathDelimiter + "chrome.exe"), "");
}

// The registry files of a Wine prefix are what the operations without a registry argument read. On Windows they
// read the system's own registry instead.
#ifndef _WIN32
TEST(ProductSources, ReadTheWinePrefix) {
    // A temporary home keeps the settings of the user who runs the tests out of the results, and
    // WINEPREFIX then selects the registry files to read.
    TempDir home;
    test::IsolatedHome isolated(home.path());
    isolated.Set("WINEPREFIX", kCodecsPrefix);
    struct Case {
        const char* code;
        std::string expected;
    };
    const Case cases[] = {
        // Newest of the entries with both texts; of two equal versions the first listed.
        {"KLITE64", "17.9.5"},
        // Nothing in the 64-bit half: the 32-bit programs' half is searched.
        {"KLITE", "17.8.0"},
        {"KLITEMEGA", "12.0.5"},
        {"CCCP", "2015.10.18.1213"},
        {"QTA", "3.2.2"},
        {"QTL", "4.1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetDisplayedVersion(c.code), c.expected);
    }
    // The same lookup is made with and without the prefix. The match lies in the 64-bit half, so
    // limiting the search to the other half finds nothing.
    EXPECT_EQ(UninstallDisplayVersionWith("K-Lite Codec Pack", "64-bit"), "17.9.5");
    EXPECT_EQ(UninstallDisplayVersionWith("K-Lite Codec Pack", "64-bit", kWow64Prefix), "");

    // The prefix changes within one process, so the overloads without a registry argument must
    // follow the variable on later calls and not hold on to the first prefix's registry.
    isolated.Set("WINEPREFIX", kPrefix64);
    EXPECT_EQ(GetFfdshowVersion(), "1.0.3402");
    EXPECT_EQ(UninstallDisplayVersion("old viewer"), "1.2.3");
    EXPECT_EQ(GetXvidVersion(), "");

    // A prefix folder that does not exist counts as an empty registry: texts are empty and the
    // installed check is false.
    isolated.Set("WINEPREFIX", home.path() + "/no-prefix");
    EXPECT_EQ(GetDisplayedVersion("KLITE64"), "");
    EXPECT_FALSE(IsMalwarebytesInstalled());
}
#endif

// ---- files of other programs ----

TEST(VersionTextFiles, LinesIniValuesAndUtf16) {
    using versiontext::FindIniValue;
    using versiontext::SplitTextLines;
    // A CR followed by LF is one line end, while either of them alone is also one.
    EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // An empty line in the middle is kept, but the line end that closes the text does not add an
    // empty line after it.
    EXPECT_EQ(SplitTextLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitTextLines("\xEF\xBB\xBFx"), std::vector<std::string>{"x"});
    EXPECT_EQ(SplitTextLines(Utf16Le(u"one\r\ntwo")), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(SplitTextLines("").empty());

    // Holds the irregularities the lookup has to cope with: spaces around section names, keys and
    // values, quotes, a key given twice and a section given twice.
    const std::string ini =
        "; comment\n[Other]\nversion=9\n[ App ]\n Name = Blue \nVersion = \"3.1\" \n"
        "version=4\n[app]\nBuild=1\n";
    // The section matches without regard to case, so version=9 under Other is passed over. Within
    // the section the first of the two versions wins, and its quotes are removed.
    EXPECT_EQ(FindIniValue(ini, "APP", "version"), "3.1");
    EXPECT_EQ(FindIniValue(ini, "App", "name"), "Blue");
    EXPECT_EQ(FindIniValue(ini, "App", "Build"), std::nullopt);  // only the first section of the name counts
    EXPECT_EQ(FindIniValue(ini, "Missing", "version"), std::nullopt);
    // A key with nothing after the equals sign gives an empty text, whereas a missing key or
    // section gives no value at all.
    EXPECT_EQ(FindIniValue("[a]\nkey=\n", "a", "key"), "");

    TempDir temp;
    EXPECT_EQ(versiontext::ReadFirstLine(temp.file("missing")), std::nullopt);
    EXPECT_EQ(versiontext::ReadUtf16LeFile(temp.file("missing")), std::nullopt);
    // The single "x" leaves an odd number of bytes. This last half unit is dropped, and the rest
    // is returned as UTF-8, with U+00E9 as C3 A9.
    WriteFile(temp.file("log"), Utf16Le(u"k=\u00e9") + "x");
    EXPECT_EQ(versiontext::ReadUtf16LeFile(temp.file("log")), "k=\xC3\xA9");
    // The line is longer than the reader's limit, so it comes back cut to 65536 characters instead
    // of 100000.
    WriteFile(temp.file("first"), std::string(100000, 'a') + "\nsecond");
    EXPECT_EQ(versiontext::ReadFirstLine(temp.file("first"))->size(), 64u * 1024);
}

// ---- the stages of GetDisplayedVersion ----

// One case's program folder and registry.
struct Scene {
    // Each case gets a new Scene, so files and registry entries of one case cannot affect the
    // next.
    TempDir folder;
    MemoryRegistry registry;

    // relative names its folders with "/"; the path has the system's own delimiter throughout.
    std::string In(std::string relative) const {
        // Paths are also compared as text with the ones in the trail, so a mix of both delimiters
        // would fail there even though it names the same file.
        std::replace(relative.begin(), relative.end(), '/', platform::kPathDelimiter);
        return folder.path() + platform::kPathDelimiter + relative;
    }
};

TEST(DisplayedVersion, StagesInOrder) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    // The file is named relative to the scene's folder, and it need not exist: the missing-file
    // case sets up nothing and expects a message in place of a version.
    struct Case {
        const char* name;
        std::function<void(Scene&)> setUp;
        const char* file;
        const char* expected;
    };
    using F = Scene;
    const Case cases[] = {
        {"the program's own executable keeps its file version",
         [](F& f) {
             WriteProgram(f.In("blanq"), "0.15.0.17",
                          {{"CompanyName", "VO 软件"},
                           {"FileDescription", "Blanq - 安全删除文件更轻松"},
                           {"FileVersion", "0.15.0.17"},
                           {"InternalName", ""},
                           {"ProductName", "Blanq"},
                           {"ProductVersion", "1.0.0.0"}});
         },
         "blanq", "0.15.0.17"},
        {"a missing file", [](F&) {}, "missing.exe", "File not found"},
        {"stage 2: the uninstall list before the file",
         [](F& f) {
             // The file knows only 1.0, so 1.9.2 can have come from nowhere but the uninstall
             // list.
             WriteProgram(f.In("Unlocker.exe"), "1.0.0.0", Product("Unlocker", "Cedrick Collomb", "1.0", "1.0"));
             AddEntries(f.registry, {{"Unlocker", "Unlocker 1.9.2", "1.9.2"}});
         },
         "Unlocker.exe", "1.9.2"},
        {"stage 2: nothing found goes on to the file",
         [](F& f) {
             WriteProgram(f.In("Unlocker.exe"), "1.2.3.4",
                          Product("Unlocker", "Cedrick Collomb", "1.2.3.4", "1.2.3.4"));
         },
         "Unlocker.exe", "1.2.3.4"},
        {"stage 3: a launcher has the version of the program beside it",
         [](F& f) {
             // Launcher and program carry different versions, so the result shows which file was
             // read.
             WriteProgram(f.In("WindscribeLauncher.exe"), "1.0.0.0", Product("Windscribe", "Windscribe", "1.0", "1.0"));
             WriteProgram(f.In("Windscribe.exe"), "2.3.4.5", Product("Windscribe", "Windscribe", "2.3.4.5", "2.3.4.5"));
         },
         "WindscribeLauncher.exe", "2.3.4.5"},
        {"stage 3: an empty file beside it is not used",
         [](F& f) {
             // The neighbour exists but has no content, so existence alone must not be enough. The
             // launcher's own strings are empty as well, which leaves its fixed version.
             WriteProgram(f.In("WindscribeLauncher.exe"), "1.4.0.0", Product("Windscribe", "Windscribe", "", ""));
             WriteFile(f.In("Windscribe.exe"), "");
         },
         "WindscribeLauncher.exe", "1.4.0.0"},
        {"stage 5: a browser without a file version takes its newest version folder",
         [](F& f) {
             // A fixed version of zero and empty strings count as having no file version. The
             // newest folder name then loses its last part, as in the subfolder test above.
             WriteProgram(f.In("chrome.exe"), "0.0.0.0", Product("Google Chrome", "Google LLC", "", ""));
             MakeFolder(f.In("119.0.6045.199"));
             MakeFolder(f.In("120.0.6099.130"));
         },
         "chrome.exe", "120.0.6099"},
        {"stage 5: a program without a version resource reads its AIR descriptor",
         [](F& f) {
             // A script is no PE file and so has no version resource, which is what sends the
             // search to the descriptor.
             WriteFile(f.In("Player"), "#!/bin/sh\n");
             MakeFolder(f.In("META-INF"));
             MakeFolder(f.In("META-INF/AIR"));
             WriteFile(
                 f.In("META-INF/AIR/application.xml"),
                 "<application>\n  <name>Player</name>\n  <versionNumber>3.2.1</versionNumber>\n</application>\n");
         },
         "Player", "3.2.1"},
        {"stage 5: no version resource and no descriptor", [](F& f) { WriteFile(f.In("Player"), "#!/bin/sh\n"); },
         "Player", ""},
        {"stage 6: the mail client's empty product version",
         [](F& f) { WriteProgram(f.In("postbox.exe"), "5.0.0.0", Product("Postbox", "Postbox, Inc.", "5.0", "")); },
         "postbox.exe", ""},
        {"stage 6: the recovery scan tool's date-shaped version",
         [](F& f) {
             // The day and the year change places, 25.12.2019.0 becoming 2019.12.25.0, so that
             // later dates also compare as higher versions.
             WriteProgram(f.In("FRST64.exe"), "25.12.2019.0",
                          Product("Farbar Recovery Scan Tool", "Farbar", "25.12.2019.0", "25.12.2019.0"));
         },
         "FRST64.exe", "2019.12.25.0"},
        {"stage 6: the archiver's product version",
         [](F& f) {
             WriteProgram(f.In("winzip64.exe"), "22.5.0.0",
                          Product("WinZip", "WinZip Computing", "22.5", "22.5 (13114)"));
         },
         "winzip64.exe", "22.5.13114.0"},
        {"stage 6: a browser's product version",
         [](F& f) {
             // Only the leading digits and dots of "121.0b3" are kept. The fixed version
             // 121.0.0.8720 is longer but is not used.
             WriteProgram(f.In("firefox.exe"), "121.0.0.8720",
                          Product("Firefox", "Mozilla Corporation", "121.0", "121.0b3"));
         },
         "firefox.exe", "121.0"},
        {"stage 6: the suite's helpers send nothing",
         [](F& f) {
             // The file has a complete and consistent version, and still the answer is empty for
             // this program.
             WriteProgram(f.In("Monitor.exe"), "16.1.0.0", Product("Advanced SystemCare", "IObit", "16.1", "16.1"));
         },
         "Monitor.exe", ""},
        {"stage 7: a longer file version of the same major and minor",
         [](F& f) { WriteProgram(f.In("tool.exe"), "2.5.0.0", Product("Tool", "Maker", "2.5.3.1", "2.5")); },
         "tool.exe", "2.5.3.1"},
        {"stage 7: the product version when file and product agree in major and minor",
         [](F& f) { WriteProgram(f.In("tool.exe"), "3.1.0.0", Product("Tool", "Maker", "3.1", "3.1.2")); }, "tool.exe",
         "3.1.2"},
        {"stage 7: a placeholder version gives way to the file version",
         [](F& f) { WriteProgram(f.In("tool.exe"), "1.0.0.0", Product("Tool", "Maker", "4.2", "1.0")); }, "tool.exe",
         "4.2.0.0"},
        {"stage 8: the browser bundle's change log",
         [](F& f) {
             // The file's own 115.6.0 must give way to the number found in the log's first line.
             WriteProgram(f.In("torbrowser.exe"), "115.0.0.0",
                          Product("Tor Browser", "Tor Project", "115.6.0", "115.6.0"));
             MakeFolder(f.In("TorBrowser"));
             MakeFolder(f.In("TorBrowser/Docs"));
             WriteFile(f.In("TorBrowser/Docs/changelog.txt"), "Tor Browser 13.0.8 -- January 2024\n * Update\n");
         },
         "torbrowser.exe", "13.0.8"},
        {"stage 8: the browser bundle without its change log",
         [](F& f) {
             // Without the log the answer is empty. It does not fall back to 115.6.0, which
             // belongs to a different numbering.
             WriteProgram(f.In("torbrowser.exe"), "115.0.0.0",
                          Product("Tor Browser", "Tor Project", "115.6.0", "115.6.0"));
         },
         "torbrowser.exe", ""},
        {"stage 8: the editor's application.ini",
         [](F& f) {
             WriteProgram(f.In("bluegriffon.exe"), "1.0.0.0", Product("BlueGriffon", "Disruptive Innovations", "", ""));
             WriteFile(f.In("application.ini"), "[App]\r\nVendor=Disruptive Innovations\r\nVersion=3.1\r\n");
         },
         "bluegriffon.exe", "3.1"},
        {"stage 8: the recovery wizard's UTF-16 log",
         [](F& f) {
             WriteProgram(f.In("DRWUI.exe"), "1.0.0.0",
                          Product("EaseUS Data Recovery Wizard", "EaseUS", "1.0.0.0", "1.0.0.0"));
             // The number is cut out of the value: "DRW_" before it and " pro" after it are both
             // dropped.
             WriteFile(f.In("easeusue.log"), Utf16Le(u"[setup]\r\ninstall_version=DRW_15.2 pro\r\n"));
         },
         "DRWUI.exe", "15.2"},
        {"stage 8: a portable application's own program",
         [](F& f) {
             // The inner program is found by taking "Portable" off the file's name, which leads to
             // App/Notes/Notes.exe.
             WriteProgram(f.In("NotesPortable.exe"), "1.0.0.0", Product("Notes Portable", "PortableApps.com", "", ""));
             MakeFolder(f.In("App"));
             MakeFolder(f.In("App/Notes"));
             // Its own version goes through all the stages too: the fixed version is a placeholder.
             WriteProgram(f.In("App/Notes/Notes.exe"), "1.0.0.0", Product("Notes", "Notes Maker", "3.2.1", "3.2.1"));
         },
         "NotesPortable.exe", "3.2.1"},
        {"stage 8: a portable application's package version",
         [](F& f) {
             // There is no inner program this time, so the package's own description is read.
             // PackageVersion is preferred to the shorter DisplayVersion, which the differing
             // values make visible.
             WriteProgram(f.In("NotesPortable.exe"), "1.0.0.0", Product("Notes Portable", "PortableApps.com", "", ""));
             MakeFolder(f.In("App"));
             MakeFolder(f.In("App/AppInfo"));
             WriteFile(f.In("App/AppInfo/appinfo.ini"),
                       "[Format]\nType=PortableApps.comFormat\n[Version]\n"
                       "PackageVersion=3.2.0.1\nDisplayVersion=3.2\n");
         },
         "NotesPortable.exe", "3.2.0.1"},
        {"stage 8: the anti-malware's change log",
         [](F& f) {
             // The registry of this case has no uninstall entry, so the log beside the program
             // supplies the version.
             WriteProgram(f.In("mbam.exe"), "1.0.0.0",
                          Product("Malwarebytes Anti-Malware", "Malwarebytes Corporation", "1.0.0.0", "1.0.0.0"));
             WriteFile(f.In("changes.txt"), "Malwarebytes Anti-Malware 1.75.0.1300\n");
         },
         "mbam.exe", "1.75.0.1300"},
        {"a file whose rule points back at itself ends",
         [](F& f) { WriteProgram(f.In("PotPlayer.dll"), "0.0.0.0", Product("PotPlayer", "Kakao", "", "")); },
         "PotPlayer.dll", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.setUp(scene);
        EXPECT_EQ(GetDisplayedVersion(scene.In(c.file), scene.registry), c.expected);
    }
}

// ---- the work of one call ----

// The player's launcher and both its libraries name both libraries, and the libraries name themselves: each file is
// derived once, and every later naming of a file is answered at once.
TEST(DisplayedVersion, FilesThatNameEachOtherAreDerivedOnce) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    Scene scene;
    const char* const files[] = {"PotPlayerMini.exe", "PotPlayer.dll", "PotPlayer64.dll"};
    // None of the files offers a usable version, so no early answer cuts the chain short and every
    // naming is followed.
    for (const char* file : files) WriteProgram(scene.In(file), "0.0.0.0", Product("PotPlayer", "Kakao", "", ""));

    // The trail is filled by the call: derived lists the files in the order their derivation
    // began, and repeated counts the namings answered from an earlier one.
    DisplayedVersionTrail trail;
    EXPECT_EQ(GetDisplayedVersion(scene.In("PotPlayerMini.exe"), scene.registry, trail), "0.0.0.0");
    // The launcher comes first although its answer depends on the libraries, so a file is recorded
    // before the files it names are followed. That is also what lets a file that names itself come
    // to an end.
    EXPECT_EQ(trail.derived, (std::vector<std::string>{scene.In("PotPlayerMini.exe"), scene.In("PotPlayer.dll"),
                                                       scene.In("PotPlayer64.dll")}));
    // Six namings of a library in all (two by each file); the two that came first are the derivations above.
    EXPECT_EQ(trail.repeated, 4u);
}

// The speed launcher and the reader beside it both take the version of the same uninstaller; the second naming gets
// the version derived for it the first time, not its bare fixed version.
TEST(DisplayedVersion, AFileNamedAgainKeepsItsDerivedVersion) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    Scene scene;
    MakeFolder(scene.In("LimeWire"));
    WriteProgram(scene.In("LimeWire/reader_sl.exe"), "1.5.0.0", Product("Reader Launcher", "Maker", "", ""));
    WriteProgram(scene.In("LimeWire/AcroRd32.exe"), "1.0.0.0", Product("Reader", "Maker", "", ""));
    WriteProgram(scene.In("LimeWire/uninstall.exe"), "2.0.0.0", Product("Uninstaller", "Maker", "2.0.0.5", ""));

    DisplayedVersionTrail trail;
    EXPECT_EQ(GetDisplayedVersion(scene.In("LimeWire/reader_sl.exe"), scene.registry, trail), "2.0.0.5");
    // The uninstaller is derived for the launcher before the reader's turn comes. When the reader
    // names it again, that is the single repeat counted below.
    EXPECT_EQ(trail.derived,
              (std::vector<std::string>{scene.In("LimeWire/reader_sl.exe"), scene.In("LimeWire/uninstall.exe"),
                                        scene.In("LimeWire/AcroRd32.exe")}));
    EXPECT_EQ(trail.repeated, 1u);
}

}  // namespace
}  // namespace blanq
