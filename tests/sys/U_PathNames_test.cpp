#include "sys/U_PathNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include "support/RecordingProgram.h"
#endif
#include "support/TempDir.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

#ifndef _WIN32
TEST(MakeAbsolutePath, PrefixesTheFolderAndCleansByTheTextAlone) {
    struct Case {
        std::string name, folder, expected;
    };
    const Case cases[] = {
        {"x", "/a", "/a/x"},
        {"./x", "/a", "/a/x"},
        {"x", "/a/", "/a/x"},
        {"sub//x", "/a", "/a/sub/x"},
        {"/a/./b", "/elsewhere", "/a/b"},
        {"/a//b///c", "", "/a/b/c"},
        {"/./a/.", "", "/a/"},
        // ".." is kept: after a link it leads out of the link's target, so folding it could name another file.
        {"/a/../b", "", "/a/../b"},
        {"../x", "/a/b", "/a/b/../x"},
        // A name that can only mean a folder keeps saying so.
        {"/a/b/", "", "/a/b/"},
        {"/a/b/.", "", "/a/b/"},
        {".", "/a", "/a/"},
        {"/", "", "/"},
        {"//", "", "/"},
        {"", "/a", ""},
        {"x", "", "x"},
        {"a b/ c ", "/f", "/f/a b/ c "},
        {"line\nbreak", "/f", "/f/line\nbreak"},
        {std::string("bad\xff\xfe"), "/f", "/f/bad\xff\xfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.folder);
        EXPECT_EQ(MakeAbsolutePath(c.name, c.folder), c.expected);
        // The same through the UTF-16 form the drop target and the dialog use, byte for byte.
        EXPECT_EQ(WideToPath(MakeAbsolutePath(PathToWide(c.name), PathToWide(c.folder))), c.expected);
    }
}

TEST(MakeAbsolutePath, TheWorkingFolderOfThisProcess) {
    test::TempDir dir;
    const test::ScopedWorkingFolder cwd(dir.path());
    const std::string here = std::filesystem::canonical(dir.path()).string();
    EXPECT_EQ(MakeAbsolutePath("same.txt"), here + "/same.txt");
    EXPECT_EQ(MakeAbsolutePath("./same.txt"), here + "/same.txt");
    EXPECT_EQ(MakeAbsolutePath("/abs//x"), "/abs/x");
    EXPECT_EQ(MakeAbsolutePath(""), "");
}
#endif

TEST(HoldsNul, AndTheLogShowsIt) {
    EXPECT_FALSE(HoldsNul(std::string("/a/b")));
    EXPECT_TRUE(HoldsNul(std::string("/a/b\0.txt", 9)));
    EXPECT_TRUE(HoldsNul(std::u16string(u"/a\0b", 4)));
    EXPECT_EQ(NameForLog(std::string("/a/victim\0.txt", 14)), "/a/victim\xE2\x90\x80.txt");
    EXPECT_EQ(NameForLog("plain"), "plain");
}

}  // namespace
}  // namespace blanq
