#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace blanq::platform {
namespace {

using test::Exists;
using test::ListNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(RenameNoReplace, MovesButNeverReplaces) {
    TempDir dir;
    WriteFile(dir.file("a"), "A");
    WriteFile(dir.file("b"), "B");
    EXPECT_FALSE(RenameNoReplace(dir.file("a"), dir.file("b")));
    EXPECT_EQ(ReadFile(dir.file("a")), "A");
    EXPECT_EQ(ReadFile(dir.file("b")), "B");
    EXPECT_TRUE(RenameNoReplace(dir.file("a"), dir.file("c")));
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(RenameNoReplace(dir.file("missing"), dir.file("d")));
}

TEST(QueryEntry, ReportsTheEntryItself) {
    TempDir dir;
    WriteFile(dir.file("f"), "12345");
    ::symlink("f", dir.file("l").c_str());
    ::mkfifo(dir.file("p").c_str(), 0600);
    const auto f = QueryEntry(dir.file("f"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, EntryKind::Regular);
    EXPECT_EQ(f->size, 5u);
    EXPECT_EQ(QueryEntry(dir.file("l"))->kind, EntryKind::Symlink);
    EXPECT_EQ(QueryEntry(dir.file("p"))->kind, EntryKind::Fifo);
    EXPECT_EQ(QueryEntry(dir.path())->kind, EntryKind::Directory);
    EXPECT_FALSE(QueryEntry(dir.file("missing")));
    EXPECT_FALSE(QueryEntry(""));
}

TEST(ExclusiveWritableFile, OpensOnlyRegularFilesItMayLock) {
    TempDir dir;
    WriteFile(dir.file("file"), "x");
    WriteFile(dir.file("locked"), "x");
    ::symlink("file", dir.file("link").c_str());
    ::mkfifo(dir.file("fifo").c_str(), 0600);
    ::mkdir(dir.file("folder").c_str(), 0700);
    const int holder = ::open(dir.file("locked").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    struct Case { const char* name; OpenForWriteResult expected; };
    const Case cases[] = {
        {"file", OpenForWriteResult::Opened},       {"missing", OpenForWriteResult::Missing},
        {"link", OpenForWriteResult::NotRegular},   {"fifo", OpenForWriteResult::NotRegular},
        {"folder", OpenForWriteResult::NotRegular}, {"locked", OpenForWriteResult::Locked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExclusiveWritableFile file;
        EXPECT_EQ(ExclusiveWritableFile::Open(dir.file(c.name), file), c.expected);
        EXPECT_EQ(file.IsOpen(), c.expected == OpenForWriteResult::Opened);
    }
    ::close(holder);
    ExclusiveWritableFile device;
    EXPECT_EQ(ExclusiveWritableFile::Open("/dev/null", device), OpenForWriteResult::NotRegular);
}

TEST(ExclusiveWritableFile, WritesSyncsAndCutsThroughOneDescriptor) {
    TempDir dir;
    WriteFile(dir.file("f"), "0123456789");
    ExclusiveWritableFile file;
    ASSERT_EQ(ExclusiveWritableFile::Open(dir.file("f"), file), OpenForWriteResult::Opened);
    EXPECT_EQ(file.Length(), 10);
    EXPECT_EQ(file.LinkCount(), 1u);
    EXPECT_TRUE(file.WriteAt(2, "ab", 2));
    // Starting the write-back early is a hint: it changes no byte, and a range past the end is no fault.
    file.StartWriteBack(2, 2);
    file.StartWriteBack(100, 4);
    EXPECT_TRUE(file.Sync());
    EXPECT_EQ(ReadFile(dir.file("f")), "01ab456789");
    EXPECT_EQ(file.Length(), 10);
    // While it is held, a second exclusive open counts as locked.
    ExclusiveWritableFile second;
    EXPECT_EQ(ExclusiveWritableFile::Open(dir.file("f"), second), OpenForWriteResult::Locked);
    EXPECT_TRUE(file.SetLength(0));
    file.Close();
    EXPECT_EQ(ReadFile(dir.file("f")), "");
    EXPECT_EQ(ExclusiveWritableFile::Open(dir.file("f"), second), OpenForWriteResult::Opened);
}

TEST(ReplaceFileContent, ReplacesWholeKeepsTheModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("log");
    ASSERT_TRUE(ReplaceFileContent(path, "first"));
    EXPECT_EQ(ReadFile(path), "first");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(ReplaceFileContent(path, "second, longer"));
    EXPECT_EQ(ReadFile(path), "second, longer");
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"log"});
}

TEST(ReplaceFileContent, RefusesAReadOnlyFileAndAMissingFolder) {
    TempDir dir;
    const std::string path = dir.file("log");
    WriteFile(path, "kept");
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadFile(path), "kept");
    EXPECT_FALSE(ReplaceFileContent(dir.file("no/such/log"), "x"));
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"log"});
}

TEST(AddOwnerWritePermission, KeepsOtherBitsAndNeverActsThroughALink) {
    TempDir dir;
    WriteFile(dir.file("f"), "x");
    ::chmod(dir.file("f").c_str(), 0451);
    ::symlink("f", dir.file("l").c_str());
    EXPECT_FALSE(AddOwnerWritePermission(dir.file("l")));
    struct stat st {};
    ::stat(dir.file("f").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0451u);
    EXPECT_TRUE(AddOwnerWritePermission(dir.file("f")));
    ::stat(dir.file("f").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0651u);
}

TEST(ListDirectory, IncludesDotEntries) {
    TempDir dir;
    WriteFile(dir.file("a"), "");
    auto names = ListDirectory(dir.path());
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".", "..", "a"}));
    EXPECT_FALSE(ListDirectory(dir.file("missing")));
}

}  // namespace
}  // namespace blanq::platform
