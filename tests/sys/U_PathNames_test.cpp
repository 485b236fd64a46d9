#include "sys/U_PathNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include "support/RecordingProgram.h"
#endif
#include "platform/FileSystem.h"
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

// The working folder of this process for the life of the object.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(std::filesystem::path(folder));
    }
    ~WorkingFolder() { std::filesystem::current_path(saved_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// Names the system would read as another object than the file they spell are refused at every source: the first
// copy's command line, a second copy's (which passes them on as given) and a drop all ask this.
TEST(IsUnusableName, NamesTheSystemWouldTakeForAnotherObject) {
    struct Case {
        std::string name;
        bool onWindows;  // unusable there
        bool onLinux;
    };
    const Case cases[] = {
        {"C:\\work\\notes.txt", false, false},
        {"\\\\server\\share\\a.txt", false, false},
        {"\\\\?\\C:\\work\\a.txt", false, false},
        {"\\\\?\\UNC\\server\\share\\a.txt", false, false},
        {"\\\\.host\\share\\a.txt", false, false},
        {"a.b.txt", false, false},
        {"..\\x.txt", false, false},
        {"console.txt", false, false},
        {"COM10", false, false},
        {"\\\\.\\PhysicalDrive0", true, false},
        {"//./C:/x.txt", true, false},
        {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x.txt", true, false},
        {"\\\\?\\Volume{01234567-0000-0000-0000-000000000000}\\x.txt", true, false},
        {"\\??\\C:\\x.txt", true, false},
        {"CON", true, false},
        {"C:\\work\\nul", true, false},
        {"C:\\work\\NUL.txt", true, false},
        {"com1 .log", true, false},
        {"LPT\xC2\xB9", true, false},
        {"CONOUT$", true, false},
        {"D:notes.txt:secret", true, false},
        {"C:\\work\\a.txt::$DATA", true, false},
        {"a.txt:", true, false},
        {"C:\\work\\a.txt.", true, false},
        {"C:\\work\\a.txt ", true, false},
        {"C:\\dir.\\a.txt", true, false},
        {"x...", true, false},
        {std::string("C:\\work\\a\0.txt", 14), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NameForLog(c.name));
#ifdef _WIN32
        const bool expected = c.onWindows;
#else
        const bool expected = c.onLinux;
#endif
        EXPECT_EQ(IsUnusableName(c.name), expected);
        EXPECT_EQ(IsUnusableName(PathToWide(c.name)), expected);
        // Made absolute, such a name stays as it was, so that every receiver still refuses it.
        if (expected && !HoldsNul(c.name)) {
            EXPECT_EQ(MakeAbsolutePath(c.name), c.name);
        }
    }
}

#ifdef _WIN32
// A name that is not absolute means what it means to the system: relative to the working folder, from the root of
// its drive, or in another drive's own current folder.
TEST(MakeAbsolutePath, ResolvesAsTheSystemDoes) {
    test::TempDir dir;
    const WorkingFolder cwd(dir.path());
    const std::string here = platform::CurrentDirectory().value_or(std::string());
    ASSERT_GE(here.size(), 3u);
    const std::string drive = here.substr(0, 2);
    const std::string other = (drive == "Z:" || drive == "z:") ? "C:" : "Z:";
    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"same.txt", here + "\\same.txt"},
        {".\\same.txt", here + "\\same.txt"},
        {"sub/x.txt", here + "\\sub\\x.txt"},
        {"sub\\..\\x.txt", here + "\\x.txt"},
        // From the root of the working folder's drive, not below the working folder.
        {"\\Users\\me\\secret.txt", drive + "\\Users\\me\\secret.txt"},
        // The working folder's own drive.
        {drive + "notes.txt", here + "\\notes.txt"},
        // Another drive whose current folder this process never set: its root.
        {other + "notes.txt", other + "\\notes.txt"},
        {"C:\\abs\\\\x.txt", "C:\\abs\\x.txt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeAbsolutePath(c.name), c.expected);
    }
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
