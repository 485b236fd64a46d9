#include "sys/U_UnicodeUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "sys/U_DovrelUtils.h"

namespace blanq {
namespace {

using test::TempDir;
using test::WriteFile;

std::u16string W(const std::string& s) { return AnsiToWide(s); }

TEST(TextConversion, RoundTripsAndReplacesWhatCannotBeHeld) {
    struct Case {
        const char* name;
        std::string narrow;
        std::u16string wide;
        std::string back;
    };
    const Case cases[] = {
        {"ascii", "C:/x y.txt", u"C:/x y.txt", "C:/x y.txt"},
        {"chinese", "安全删除", u"安全删除", "安全删除"},
        {"astral", "\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone continuation", "a\x80z", u"a?z", "a?z"},
        {"truncated sequence", "\xE5\xAE", u"??", "??"},
        {"overlong", "\xC0\xAF", u"??", "??"},
        {"surrogate encoded", "\xED\xA0\x80", u"???", "???"},
        {"beyond unicode", "\xF4\x90\x80\x80", u"????", "????"},
        {"empty", "", u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnsiToWide(c.narrow), c.wide);
        EXPECT_EQ(WideToAnsi(AnsiToWide(c.narrow)), c.back);
    }
    EXPECT_EQ(WideToAnsi(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
}

TEST(PathConversion, KeepsEveryByteOfANameThatIsNotUtf8) {
    struct Case {
        const char* name;
        std::string narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {"valid text", "/tmp/安全 删除.txt", u"/tmp/安全 删除.txt"},
        {"astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone continuation", "a\x80z", std::u16string(u"a") + char16_t(0xDC80) + u"z"},
        {"latin-1 name", "caf\xE9", std::u16string(u"caf") + char16_t(0xDCE9)},
        {"truncated sequence", "\xE5\xAE", {char16_t(0xDCE5), char16_t(0xDCAE)}},
        {"overlong", "\xC0\xAF", {char16_t(0xDCC0), char16_t(0xDCAF)}},
        {"surrogate encoded", "\xED\xA0\x80", {char16_t(0xDCED), char16_t(0xDCA0), char16_t(0xDC80)}},
        {"every high byte", "\xFF\xFE", {char16_t(0xDCFF), char16_t(0xDCFE)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathToWide(c.narrow), c.wide);
        EXPECT_EQ(WideToPath(PathToWide(c.narrow)), c.narrow);
        // As text the same bytes still read as "?".
        EXPECT_EQ(WideToAnsi(PathToWide(c.narrow)).find('\xFF'), std::string::npos);
    }
    // A surrogate that stands for no byte is an unrepresentable character, as in text.
    EXPECT_EQ(WideToPath(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
    EXPECT_EQ(WideToPath(std::u16string(u"a") + char16_t(0xDC41) + u"b"), "a?b");
}

// Windows names are UTF-16: there a byte that is not UTF-8 never comes from the system as part of a name.
#ifndef _WIN32
TEST(PathConversion, TheFileQueriesFindTheFileWhoseNameIsNotUtf8AndNoOther) {
    TempDir dir;
    const std::string odd = dir.file("photo\xFF.jpg");
    WriteFile(odd, "12345");
    WriteFile(dir.file("photo?.jpg"), "a stranger with the name the bytes would read as");
    EXPECT_TRUE(WideFileExists(PathToWide(odd)));
    EXPECT_EQ(WideFileSize(PathToWide(odd)), 5);
    EXPECT_EQ(GetFileAttributesOf(odd), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(WideFileExists(PathToWide(dir.file("photo\xFE.jpg"))));
    std::vector<std::string> found;
    WideFindData data;
    FindHandle search = WideFindFirstFile(PathToWide(dir.file("photo*")), data);
    ASSERT_TRUE(search);
    do {
        found.push_back(WideToPath(data.cFileName));
    } while (search.FindNext(data));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"photo?.jpg", "photo\xFF.jpg"}));
}
#endif

// The attributes a file has just after it was written: Windows marks every new or changed file for the archive.
#ifdef _WIN32
constexpr std::uint32_t kFreshFile = FILE_ATTRIBUTE_ARCHIVE;
#else
constexpr std::uint32_t kFreshFile = FILE_ATTRIBUTE_NORMAL;
#endif

TEST(ExistenceTests, TellFilesFromFolders) {
    TempDir dir;
    WriteFile(dir.file("file"), "x");
    test::MakeFolder(dir.file("folder"));
    struct Case {
        std::string path;
        bool file;
        bool folder;
    };
#ifdef _WIN32
    const Case cases[] = {
        {"", false, false},
        {dir.file("file"), true, false},
        {dir.file("FILE"), true, false},  // names compare without regard to case
        {dir.file("folder"), false, true},
        {dir.file("folder") + "\\", false, false},  // a search for a name with a trailing delimiter finds nothing
        {dir.file("folder") + "/", false, false},
        {dir.file("missing"), false, false},
        {"C:", false, true},  // the bare drive roots answer by the drive's type
        {"C:\\", false, true},
        // "*" and "?" cannot be part of a name: a path with them names nothing, not what a search would match.
        {dir.file("fil?"), false, false},
        {dir.file("*"), false, false},
        {dir.file("folder/."), false, true},
    };
#else
    test::MakeSymlink("nowhere", dir.file("dangling"));
    // Where the system makes no links the two cases below find nothing, as for any missing name.
    const bool links =
        test::MakeSymlink("folder", dir.file("link to folder")) && test::MakeSymlink("file", dir.file("link to file"));
    WriteFile(dir.file("wild?*"), "x");
    const Case cases[] = {
        {"", false, false},
        {dir.file("file"), true, false},
        {dir.file("folder"), false, true},
        {dir.file("folder") + "/", false, false},  // a search for a name with a trailing delimiter finds nothing
        {dir.file("missing"), false, false},
        {dir.file("dangling"), true, false},         // the link itself is there
        {dir.file("link to folder"), false, links},  // a folder, as a directory link is on Windows
        {dir.file("link to file"), links, false},
        {"/", false, true},  // the root answers like a bare drive root
        // "*" and "?" are characters of a name, not a pattern: only the entry named so exists.
        {dir.file("fil?"), false, false},
        {dir.file("*"), false, false},
        {dir.file("wild?*"), true, false},
        {dir.file("folder/."), false, true},
    };
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WideFileExists(W(c.path)), c.file);
        EXPECT_EQ(WideDirectoryExists(W(c.path)), c.folder);
    }
}

TEST(WideFindFirstFile, MatchesWildcardsAndReportsEveryEntry) {
    TempDir dir;
    WriteFile(dir.file("a.SPK"), "12");
    WriteFile(dir.file("b.txt"), "");
    WriteFile(dir.file("noext"), "");
    test::MakeFolder(dir.file("c.SPK"));
    auto collect = [&](const std::string& pattern) {
        std::vector<std::string> names;
        WideFindData data;
        FindHandle h = WideFindFirstFile(W(dir.file(pattern)), data);
        if (!h) return names;
        do names.push_back(WideToAnsi(data.cFileName));
        while (h.FindNext(data));
        FindClose(h);
        EXPECT_FALSE(h.IsValid());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(collect("*.SPK"), (std::vector<std::string>{"a.SPK", "c.SPK"}));
    EXPECT_EQ(collect("*.*"), (std::vector<std::string>{".", "..", "a.SPK", "b.txt", "c.SPK", "noext"}));
    EXPECT_EQ(collect("?.txt"), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(collect("*.none"), std::vector<std::string>{});
#ifdef _WIN32
    // Windows' own rules: without regard to case, and each name as it is stored.
    EXPECT_EQ(collect("*.spk"), (std::vector<std::string>{"a.SPK", "c.SPK"}));
    EXPECT_EQ(collect("B.TXT"), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(collect("*"), (std::vector<std::string>{".", "..", "a.SPK", "b.txt", "c.SPK", "noext"}));
#endif

    WideFindData data;
    FindHandle h = WideFindFirstFile(W(dir.file("c.SPK")), data);
    ASSERT_TRUE(h);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    h = WideFindFirstFile(W(dir.file("a.SPK")), data);
    ASSERT_TRUE(h);
    EXPECT_EQ(data.dwFileAttributes, kFreshFile);
    EXPECT_EQ(data.nFileSizeLow, 2u);
    ASSERT_TRUE(platform::RemoveOwnerWritePermission(dir.file("a.SPK")));
    h = WideFindFirstFile(W(dir.file("a.SPK")), data);
    EXPECT_EQ(data.dwFileAttributes, (kFreshFile & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY);
}

TEST(FileAttributes, ReadOnlyFollowsTheOwnerWriteBit) {
    TempDir dir;
    const std::string f = dir.file("f");
    WriteFile(f, "x");
    EXPECT_EQ(GetFileAttributesOf(dir.file("missing")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesOf(f), kFreshFile);
    EXPECT_TRUE(SetFileAttributesOf(f, FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesOf(f), (kFreshFile & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(SetFileAttributesOf(f, FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesOf(f), kFreshFile);
    EXPECT_EQ(GetFileAttributesOf(dir.path()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(SetFileAttributesOf(dir.file("missing"), 0));
}

TEST(WideCreateDirectory, CreatesOneLevel) {
    TempDir dir;
    EXPECT_TRUE(WideCreateDirectory(W(dir.file("new"))));
    EXPECT_TRUE(WideDirectoryExists(W(dir.file("new"))));
    EXPECT_FALSE(WideCreateDirectory(W(dir.file("new"))));  // exists already
    EXPECT_FALSE(WideCreateDirectory(W(dir.file("x/y"))));  // parent missing
    EXPECT_TRUE(WideCreateDirectory(W(dir.file("新建文件夹"))));
}

TEST(FileSizes, ReportFullSizesAndZeroForWhatIsNotAFile) {
    TempDir dir;
    WriteFile(dir.file("empty"), "");
    WriteFile(dir.file("small"), "abc");
    // A sparse file beyond 4 GiB: both the attribute route and the search route see all 64 bits.
    WriteFile(dir.file("big"), "");
    const std::int64_t big = (5LL << 30) + 7;
    {
        platform::ExclusiveWritableFile file;
        ASSERT_TRUE(platform::ExclusiveWritableFile::Open(dir.file("big"), file));
        ASSERT_TRUE(file.SetLength(big));
    }
    EXPECT_EQ(WideFileSize(W(dir.file("big"))), big);
    EXPECT_EQ(WideFileSizeByFind(W(dir.file("big"))), big);
    EXPECT_EQ(WideFileSize(W(dir.file("small"))), 3);
    EXPECT_EQ(WideFileSize(W(dir.file("missing"))), 0);
    EXPECT_EQ(WideFileSizeByFind(W(dir.file("missing"))), 0);
    EXPECT_EQ(WideFileSize(W(dir.path())), 0);

    EXPECT_TRUE(FileExistsNotEmpty(W(dir.file("small"))));
    EXPECT_TRUE(FileExistsNotEmpty(W(dir.file("big"))));
    EXPECT_FALSE(FileExistsNotEmpty(W(dir.file("empty"))));
    EXPECT_FALSE(FileExistsNotEmpty(W(dir.path())));
    EXPECT_FALSE(FileExistsNotEmpty(W(dir.file("missing"))));
    // Empty or not, a file is a file.
    EXPECT_TRUE(RegularFileExists(W(dir.file("empty"))));
    EXPECT_TRUE(RegularFileExists(W(dir.file("small"))));
    EXPECT_FALSE(RegularFileExists(W(dir.path())));
    EXPECT_FALSE(RegularFileExists(W(dir.file("missing"))));
    EXPECT_FALSE(RegularFileExists(W(dir.file("empty") + "/")));
    EXPECT_TRUE(DisableWow64Redirection(true));
    EXPECT_TRUE(WideApiAvailable);
}

TEST(GetFileVersionText, TellsMissingFromUnversioned) {
    TempDir dir;
    WriteFile(dir.file("plain.txt"), "no resources here");
    EXPECT_EQ(GetFileVersionText(W(dir.file("missing.exe"))), u"File not found");
    EXPECT_EQ(GetFileVersionText(W(dir.file("plain.txt"))), u"");
    EXPECT_EQ(GetFileVersionText(W(BLANQ_EXECUTABLE)), u"0.15.0.17");
}

}  // namespace
}  // namespace blanq
