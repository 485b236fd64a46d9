/*
 * Exercises the file operations against real files in a fresh temporary folder for each test, then
 * looks at the folder, the content and the permissions to see what the call truly did. Most
 * operations return a result that converts to true on success and otherwise carries a FileFailure,
 * a portable FileError together with the system's own code; tests compare both where the code is
 * the same on each system and only the FileError where it is not. ExclusiveWritableFile and
 * ReadableFile instead fill an object that holds the open file until it is closed. Shared cases
 * run everywhere, while permission bits, links, sharing modes and access lists are checked on the
 * system that has them. Steps that take a permission away or hold a file open depend on their
 * order, since they affect every later call on that file.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include <cerrno>
#include <cstring>

#include "support/OrdinaryUser.h"
#include "support/TempDir.h"

namespace blanq::platform {
namespace {

using test::Exists;
using test::ListNames;
using test::MakeHardLink;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The system's own codes for the refusals these tests make.
#ifdef _WIN32
constexpr int kMissingCode = ERROR_FILE_NOT_FOUND;
// Windows tells a missing file from a missing folder on the way to it, while the other branch has
// ENOENT for both. Tests that name a path inside a missing folder need this second constant.
constexpr int kMissingFolderCode = ERROR_PATH_NOT_FOUND;
constexpr int kExistsCode = ERROR_ALREADY_EXISTS;
#else
constexpr int kMissingCode = ENOENT;
constexpr int kMissingFolderCode = ENOENT;
constexpr int kExistsCode = EEXIST;
#endif

// The refused move has to leave both files as they were, so their contents are read before the
// successful move changes the folder. After that b still stands and a has become c.
TEST(RenameNoReplace, MovesButNeverReplaces) {
    TempDir dir;
    WriteFile(dir.file("a"), "A");
    WriteFile(dir.file("b"), "B");
    // An existing target has no FileError of its own: it is reported as Other, and only the
    // system's code tells a caller that the name was taken.
    EXPECT_EQ(RenameNoReplace(dir.file("a"), dir.file("b")).failure(), (FileFailure{FileError::Other, kExistsCode}));
    EXPECT_EQ(ReadFile(dir.file("a")), "A");
    EXPECT_EQ(ReadFile(dir.file("b")), "B");
    EXPECT_TRUE(RenameNoReplace(dir.file("a"), dir.file("c")));
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"b", "c"}));
    // The source is what is missing here; the target d is free, so the failure cannot come from a
    // conflict.
    EXPECT_EQ(RenameNoReplace(dir.file("missing"), dir.file("d")).failure(),
              (FileFailure{FileError::NotFound, kMissingCode}));
}

TEST(QueryEntry, ReportsAFileAFolderAndWhatIsMissing) {
    TempDir dir;
    WriteFile(dir.file("f"), "12345");
    const auto f = QueryEntry(dir.file("f"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, EntryKind::Regular);
    EXPECT_EQ(f->size, 5u);
    EXPECT_EQ(f->linkCount, 1u);
    EXPECT_TRUE(f->ownerWritable);
    EXPECT_EQ(QueryEntry(dir.path())->kind, EntryKind::Directory);
    // The code is compared only for a name missing from an existing folder. For no/such the folder
    // itself is missing and Windows uses another code, so that check, like the one for the empty
    // name, compares the FileError alone.
    EXPECT_EQ(QueryEntry(dir.file("missing")).failure(), (FileFailure{FileError::NotFound, kMissingCode}));
    EXPECT_EQ(QueryEntry(dir.file("no/such")).failure().error, FileError::NotFound);
    EXPECT_EQ(QueryEntry("").failure().error, FileError::NotFound);
}

#ifndef _WIN32
// A link is reported as a link although it leads to a regular file, and a fifo is examined without
// being opened, which could otherwise wait for a writer.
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
#endif

#ifndef _WIN32
// The kinds that are refused as NotRegular carry the code 0, because no system call failed: the
// refusal comes from what the entry is. The missing and the locked file carry the system's own
// code.
TEST(ExclusiveWritableFile, OpensOnlyRegularFilesItMayLock) {
    TempDir dir;
    WriteFile(dir.file("file"), "x");
    WriteFile(dir.file("locked"), "x");
    ::symlink("file", dir.file("link").c_str());
    ::mkfifo(dir.file("fifo").c_str(), 0600);
    ::mkdir(dir.file("folder").c_str(), 0700);
    // flock belongs to the open file description, so this second open in the same process
    // conflicts with the one under test just as another program's would. A read-only descriptor is
    // enough to take the exclusive lock.
    const int holder = ::open(dir.file("locked").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    struct Case {
        const char* name;
        FileFailure expected;
    };
    const Case cases[] = {
        {"file", {}},
        {"missing", {FileError::NotFound, ENOENT}},
        {"link", {FileError::NotRegular, 0}},
        {"fifo", {FileError::NotRegular, 0}},
        {"folder", {FileError::NotRegular, 0}},
        {"locked", {FileError::Locked, EWOULDBLOCK}},
    };
    // The fifo has nobody at its other end, so an open that waited for one would hang in this
    // loop. IsOpen must agree with the result: a refused Open leaves the object closed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExclusiveWritableFile file;
        EXPECT_EQ(ExclusiveWritableFile::Open(dir.file(c.name), file).failure(), c.expected);
        EXPECT_EQ(file.IsOpen(), c.expected.error == FileError::None);
    }
    ::close(holder);
    // A device lies outside the temporary folder and is tried separately. It can be opened for
    // writing by anyone, so only the check of its kind keeps it out.
    ExclusiveWritableFile device;
    EXPECT_EQ(ExclusiveWritableFile::Open("/dev/null", device).failure().error, FileError::NotRegular);
}
#endif

// The object goes through its whole life here: open, write, sync, cut, close, and calls after
// closing. Another object then opens the same file, which shows that Close gives up the hold.
TEST(ExclusiveWritableFile, WritesSyncsAndCutsThroughOneDescriptor) {
    TempDir dir;
    WriteFile(dir.file("f"), "0123456789");
    ExclusiveWritableFile file;
    ASSERT_TRUE(ExclusiveWritableFile::Open(dir.file("f"), file));
    // The fallback values -1 and 0 cannot be right answers for this file, so a failed query shows
    // up as a mismatch instead of passing unseen.
    EXPECT_EQ(file.Length().value_or(-1), 10);
    EXPECT_EQ(file.LinkCount().value_or(0), 1u);
    // The arguments are offset, bytes and count. Two bytes at offset 2 replace the 2 and the 3,
    // turning 0123456789 into 01ab456789 without moving what follows.
    EXPECT_TRUE(file.WriteAt(2, "ab", 2));
    // Starting the write-back early is a hint: it changes no byte, and a range past the end is no fault.
    file.StartWriteBack(2, 2);
    file.StartWriteBack(100, 4);
    EXPECT_TRUE(file.Sync());
#ifndef _WIN32
    // On Windows nobody else may even read the file while it is held.
    EXPECT_EQ(ReadFile(dir.file("f")), "01ab456789");
#endif
    // The length is asked again after the hint for offset 100, which lies far behind the end: had
    // that call extended the file, this would no longer be 10.
    EXPECT_EQ(file.Length().value_or(-1), 10);
    // While it is held, a second exclusive open counts as locked.
    ExclusiveWritableFile second;
    // Both objects belong to this one process, so the hold has to work between two opens and not
    // merely between two processes.
    EXPECT_EQ(ExclusiveWritableFile::Open(dir.file("f"), second).failure().error, FileError::Locked);
    EXPECT_TRUE(file.SetLength(0));
    file.Close();
    EXPECT_EQ(ReadFile(dir.file("f")), "");
    // This is the same object whose Open was refused above. A refusal leaves it usable for another
    // attempt.
    EXPECT_TRUE(ExclusiveWritableFile::Open(dir.file("f"), second));
    // A closed file refuses every call, with a code of the system's.
    second.Close();
    // Only a code other than 0 is asked for, since which code a closed file gives depends on the
    // system. Every operation is tried because each could otherwise reach the system with a handle
    // that is no longer its own.
    EXPECT_NE(second.WriteAt(0, "x", 1).failure().systemCode, 0);
    EXPECT_NE(second.Length().failure().systemCode, 0);
    EXPECT_NE(second.Sync().failure().systemCode, 0);
    EXPECT_NE(second.SetLength(0).failure().systemCode, 0);
}

// These are the cases that both systems share. The codes differ between them, above all for a
// folder, so only the FileError is compared.
TEST(ExclusiveWritableFile, AFileAFolderAndWhatIsMissing) {
    TempDir dir;
    WriteFile(dir.file("file"), "x");
    ASSERT_TRUE(test::MakeFolder(dir.file("folder")));
    struct Case {
        const char* name;
        FileError expected;
    };
    const Case cases[] = {
        {"file", FileError::None},
        {"missing", FileError::NotFound},
        {"no/such", FileError::NotFound},
        {"folder", FileError::NotRegular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExclusiveWritableFile file;
        EXPECT_EQ(ExclusiveWritableFile::Open(dir.file(c.name), file).failure().error, c.expected);
        EXPECT_EQ(file.IsOpen(), c.expected == FileError::None);
    }
}

// The first call creates the file and the second replaces it. The new content has 6 bytes against
// 26, so a replacement that merely overwrote from the start would leave 20 old bytes behind and
// fail the comparison.
TEST(ReplaceFileContent, ReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("log");
    ASSERT_TRUE(ReplaceFileContent(path, "a first and longer content"));
    ASSERT_TRUE(ReplaceFileContent(path, "second"));
    EXPECT_EQ(ReadFile(path), "second");
    EXPECT_EQ(ReadWholeFile(path, 100).Optional(), std::optional<std::string>("second"));
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"log"});
}

// A leftover is named with a dot, the file's name, another dot and exactly six letters or digits.
// So .log.Ab3xZ9 and .log.000000 go, while three or seven characters, a hyphen or another file's
// name keep an entry safe from removal.
TEST(RemoveReplacementLeftovers, RemovesOnlyWhatAReplacementLeft) {
    TempDir dir;
    const std::string path = dir.file("log");
    WriteFile(path, "kept");
    for (const char* name : {".log.Ab3xZ9", ".log.000000", ".log.abc", ".log.abcdefg", ".log.ab-def", ".other.Ab3xZ9"})
        WriteFile(dir.file(name), "x");
    // The name fits the pattern, with six letters after the second dot, so this entry survives
    // only because it is a folder.
    ASSERT_TRUE(test::MakeFolder(dir.file(".log.Folder")));
    RemoveReplacementLeftovers(path);
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{".log.Folder", ".log.ab-def", ".log.abc", ".log.abcdefg",
                                                               ".other.Ab3xZ9", "log"}));
    EXPECT_EQ(ReadFile(path), "kept");
}

TEST(ReadWholeFile, TheWholeFileOrWhyNot) {
    TempDir dir;
    WriteFile(dir.file("f"), "12345");
    // The limit is inclusive: five bytes pass a limit of 5, and a limit of 4 gives TooLarge
    // instead of a shortened content. That refusal has the code 0, since nothing failed in the
    // system.
    EXPECT_EQ(ReadWholeFile(dir.file("f"), 5).Optional(), std::optional<std::string>("12345"));
    EXPECT_EQ(ReadWholeFile(dir.file("f"), 4).failure(), (FileFailure{FileError::TooLarge, 0}));
    EXPECT_EQ(ReadWholeFile(dir.file("missing"), 5).failure(), (FileFailure{FileError::NotFound, kMissingCode}));
    EXPECT_FALSE(ReadWholeFile(dir.path(), 5));
}

#ifndef _WIN32
TEST(ReplaceFileContent, ReplacesWholeKeepsTheModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("log");
    ASSERT_TRUE(ReplaceFileContent(path, "first"));
    EXPECT_EQ(ReadFile(path), "first");
    // The mode is read twice. A file that did not exist is created for its owner alone, 0600; a
    // file that did exist passes its own mode on to the replacement, so 0640 set in between must
    // still be there afterwards.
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
#endif

// On POSIX systems a rename over a file needs permission on the folder and none on the file
// itself, so replacing by rename would overwrite a read-only log. The refusal therefore has to
// come from looking at the file, and it must leave no temporary file behind.
TEST(ReplaceFileContent, RefusesAReadOnlyFileAndAMissingFolder) {
    TempDir dir;
    const std::string path = dir.file("log");
    WriteFile(path, "kept");
    ASSERT_TRUE(RemoveOwnerWritePermission(path));
    EXPECT_FALSE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(ReadFile(path), "kept");
    EXPECT_FALSE(ReplaceFileContent(dir.file("no/such/log"), "x"));
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"log"});
}

#ifndef _WIN32
// The normal way needs a new file beside the old one. Where the folder refuses that, the content
// is written into the existing file, which the last lines confirm by its unchanged mode and by a
// folder holding nothing but log.
TEST(ReplaceFileContent, AFolderThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.file("closed");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/log";
    WriteFile(path, "an older and longer content");
    ::chmod(path.c_str(), 0640);
    // The file and its folder are handed over while the test still has the rights to do so, and
    // the folder is closed only after the file is in it. The ordinary user then owns a writable
    // file in a folder that accepts no new names.
    test::GiveToOrdinaryUser(path.c_str());
    test::GiveToOrdinaryUser(folder.c_str());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    {
        // Root passes over permission bits, so a folder with mode 0555 would stop nothing. The
        // identity lasts until the end of this block, and the checks after it run as the original
        // user again.
        test::AsOrdinaryUser user;
        if (!test::AsOrdinaryUser::Ordinary()) GTEST_SKIP() << "cannot act as an ordinary user";
        // The new content is shorter than the old, so the rewrite in place also has to cut the
        // file; otherwise the old ending would still follow it.
        EXPECT_TRUE(ReplaceFileContent(path, "new"));
        // Nothing to rewrite: a file that is not there cannot be made in that folder.
        EXPECT_FALSE(ReplaceFileContent(folder + "/other", "x"));
    }
    EXPECT_EQ(ReadFile(path), "new");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ListNames(folder), std::vector<std::string>{"log"});
    ::chmod(folder.c_str(), 0755);
}

// Two things are required together: the execute bit and a beginning the system can start, either
// an ELF image or a script line. Text with the bit set and an image without it are both refused.
TEST(IsExecutableFile, OnlyWhatTheSystemCanStart) {
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        bool expected;
    };
    // The ELF literals are split after 7f because E is itself a hexadecimal digit and would be
    // read into the escape. The explicit lengths, 7 and 4, count the bytes on both sides of the
    // split. The empty file and the single # test that a content shorter than any signature is
    // handled.
    const Case cases[] = {
        {"ELF image",
         std::string("\x7f"
                     "ELF\x02\x01\x01",
                     7) +
             std::string(64, '\0'),
         0755, true},
        {"script naming its interpreter", "#!/bin/sh\nexit 0\n", 0755, true},
        {"document with the execute bit", "Info\t[24-05-03 14:07:09]\tstarted\r\n", 0755, false},
        {"empty file with the execute bit", "", 0755, false},
        {"one byte", "#", 0755, false},
        {"ELF image without the execute bit",
         std::string("\x7f"
                     "ELF",
                     4),
         0644, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.file("f"), c.content);
        // The mode is set after the content is written and without regard to the umask, which
        // could have removed bits from a mode given at creation.
        ASSERT_EQ(::chmod(dir.file("f").c_str(), c.mode), 0);
        EXPECT_EQ(IsExecutableFile(dir.file("f")), c.expected);
    }
}

TEST(QueryEntry, TellsALinkToAFolderFromOtherLinks) {
    TempDir dir;
    ::mkdir(dir.file("folder").c_str(), 0755);
    WriteFile(dir.file("file"), "x");
    ::symlink("folder", dir.file("to folder").c_str());
    ::symlink("file", dir.file("to file").c_str());
    ::symlink("nowhere", dir.file("dangling").c_str());
    // linksToDirectory is the one answer that depends on a link's target; the kind still describes
    // the link. A dangling link has no target to examine and gives false, and so does a real
    // folder, since it is not a link.
    EXPECT_TRUE(QueryEntry(dir.file("to folder"))->linksToDirectory);
    EXPECT_EQ(QueryEntry(dir.file("to folder"))->kind, EntryKind::Symlink);
    EXPECT_FALSE(QueryEntry(dir.file("to file"))->linksToDirectory);
    EXPECT_FALSE(QueryEntry(dir.file("dangling"))->linksToDirectory);
    EXPECT_FALSE(QueryEntry(dir.file("folder"))->linksToDirectory);
}

TEST(SystemErrorText, TheSystemsOwnWords) { EXPECT_EQ(SystemErrorText(ENOENT), std::strerror(ENOENT)); }

// Hard links share one set of permissions, so making f writable would make g writable too. With
// two names the call is refused and the mode seen through g stays 0444; once g is gone, the
// owner's write bit is added: 0444 with 0200 gives 0644.
TEST(AddOwnerWritePermissionToSoleName, LeavesContentWithOtherNamesAlone) {
    TempDir dir;
    WriteFile(dir.file("f"), "x");
    ::chmod(dir.file("f").c_str(), 0444);
    ::link(dir.file("f").c_str(), dir.file("g").c_str());
    EXPECT_FALSE(AddOwnerWritePermissionToSoleName(dir.file("f")));
    struct stat st {};
    ::stat(dir.file("g").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ::unlink(dir.file("g").c_str());
    EXPECT_TRUE(AddOwnerWritePermissionToSoleName(dir.file("f")));
    ::stat(dir.file("f").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The odd mode 0451 shows that one bit is added and no usual mode is put in its place: 0451 with
// 0200 gives 0651. The attempt through the link comes first and must leave the target at 0451.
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
#endif

// A std::string can hold a NUL, but the system's calls stop reading at it. Without a check
// beforehand, a call given a longer name would act on the shorter one, so all of them have to
// answer NotFound as if the name did not exist.
TEST(FileSystem, ANameHoldingANulNamesNothing) {
    TempDir dir;
    WriteFile(dir.file("victim"), "precious");
    ASSERT_TRUE(test::MakeFolder(dir.file("empty")));
    // The NUL is added as a string of length 1, because a literal containing it would end there
    // when converted. The Windows pattern below gives its length for the same reason: victim, the
    // NUL and the star make 8.
    const std::string cut = dir.file("victim") + std::string(1, '\0') + ".txt";
    const std::string cutFolder = dir.file("empty") + std::string(1, '\0') + "x";
    const std::string cutNew = dir.file("new") + std::string(1, '\0') + "x";
    ExclusiveWritableFile writable;
    ReadableFile readable;
    // Each call, were the name cut at the NUL, would act on victim, on the folder empty or make "new".
    const std::pair<const char*, std::function<FileFailure()>> calls[] = {
        {"QueryEntry", [&] { return QueryEntry(cut).failure(); }},
        {"AddOwnerWritePermission", [&] { return AddOwnerWritePermission(cut).failure(); }},
        {"RemoveOwnerWritePermission", [&] { return RemoveOwnerWritePermission(cut).failure(); }},
        {"AddOwnerWritePermissionToSoleName", [&] { return AddOwnerWritePermissionToSoleName(cut).failure(); }},
        {"SetPermissions", [&] { return SetPermissions(cut, 0444).failure(); }},
        {"RenameNoReplace from", [&] { return RenameNoReplace(cut, dir.file("moved")).failure(); }},
        {"RenameNoReplace to", [&] { return RenameNoReplace(dir.file("victim"), cutNew).failure(); }},
        {"RenameReplacing", [&] { return RenameReplacing(cut, dir.file("moved")).failure(); }},
        {"RemoveFile", [&] { return RemoveFile(cut).failure(); }},
        {"RemoveFileIgnoringReadOnly", [&] { return RemoveFileIgnoringReadOnly(cut).failure(); }},
        {"MakeDirectory", [&] { return MakeDirectory(cutNew).failure(); }},
        {"RemoveEmptyDirectory", [&] { return RemoveEmptyDirectory(cutFolder).failure(); }},
        {"ListDirectory", [&] { return ListDirectory(cutFolder).failure(); }},
#ifdef _WIN32
        {"SearchDirectory", [&] { return SearchDirectory(cutFolder, "*").failure(); }},
        {"SearchDirectory pattern", [&] { return SearchDirectory(dir.path(), std::string("victim\0*", 8)).failure(); }},
#endif
        {"ExclusiveWritableFile::Open", [&] { return ExclusiveWritableFile::Open(cut, writable).failure(); }},
        {"ReadableFile::Open", [&] { return readable.Open(cut).failure(); }},
        {"ReadWholeFile", [&] { return ReadWholeFile(cut, 100).failure(); }},
        {"ReplaceFileContent", [&] { return ReplaceFileContent(cut, "x").failure(); }},
    };
    // One expected failure serves for all the calls, including those that would create something.
    // It is the same code as for a missing file, so callers need no special case for such names.
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), (FileFailure{FileError::NotFound, kMissingCode}));
    }
    // IsExecutableFile returns a plain bool and so cannot stand in the table of failures.
    EXPECT_FALSE(IsExecutableFile(cut));
    EXPECT_FALSE(writable.IsOpen());
    EXPECT_FALSE(readable.IsOpen());
    // The refusals alone would not prove that nothing happened. The two original entries have to
    // be the only ones, with no moved or new beside them, and the file must keep its content and
    // its write permission.
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"empty", "victim"}));
    EXPECT_EQ(ReadFile(dir.file("victim")), "precious");
    EXPECT_TRUE(QueryEntry(dir.file("victim"))->ownerWritable);
}

TEST(RemoveFile, SaysWhyItFailed) {
    TempDir dir;
    ASSERT_TRUE(test::MakeFolder(dir.file("folder")));
    EXPECT_EQ(RemoveFile(dir.file("gone")).failure(), (FileFailure{FileError::NotFound, kMissingCode}));
    // Here the folder on the way is missing, not the file, so on Windows the code differs from the
    // line above while the FileError stays NotFound.
    EXPECT_EQ(RemoveFile(dir.file("no/such")).failure(), (FileFailure{FileError::NotFound, kMissingFolderCode}));
#ifdef _WIN32
    // Windows refuses a folder to the file delete as access.
    EXPECT_EQ(RemoveFile(dir.file("folder")).failure(), (FileFailure{FileError::AccessDenied, ERROR_ACCESS_DENIED}));
#else
    // Linux answers EISDIR when unlink is given a folder, and this becomes a FileError of its own.
    // Windows has only a general refusal for the same case, hence the two expectations.
    EXPECT_EQ(RemoveFile(dir.file("folder")).failure(), (FileFailure{FileError::Folder, EISDIR}));
#endif
    EXPECT_TRUE(QueryEntry(dir.file("folder")));
    EXPECT_FALSE(SystemErrorText(kMissingCode).empty());
}

// The read-only attribute belongs to the file and not to one of its names. A removal that cleared
// it first and then deleted f would leave sibling writable, so the test looks at the name that
// remains.
TEST(RemoveFileIgnoringReadOnly, TheNameGoesAndTheOtherNamesKeepTheAttribute) {
    TempDir dir;
    WriteFile(dir.file("f"), "content");
    ASSERT_TRUE(MakeHardLink(dir.file("f"), dir.file("sibling")));
    ASSERT_TRUE(RemoveOwnerWritePermission(dir.file("f")));
    EXPECT_TRUE(RemoveFileIgnoringReadOnly(dir.file("f")));
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"sibling"});
    const auto sibling = QueryEntry(dir.file("sibling"));
    ASSERT_TRUE(sibling);
    EXPECT_FALSE(sibling->ownerWritable);
    // The count falls from 2 to 1: the removal took away one name and left the content to the
    // other.
    EXPECT_EQ(sibling->linkCount, 1u);
    EXPECT_EQ(ReadFile(dir.file("sibling")), "content");
    // A sole read-only name goes too, and one that is writable as it always did.
    EXPECT_TRUE(RemoveFileIgnoringReadOnly(dir.file("sibling")));
    WriteFile(dir.file("plain"), "x");
    EXPECT_TRUE(RemoveFileIgnoringReadOnly(dir.file("plain")));
    EXPECT_TRUE(ListNames(dir.path()).empty());
    EXPECT_EQ(RemoveFileIgnoringReadOnly(dir.file("plain")).failure(),
              (FileFailure{FileError::NotFound, kMissingCode}));
}

// This covers both systems through the portable calls, where the earlier test of the same function
// reads the mode bits.
TEST(AddOwnerWritePermissionToSoleName, OnlyForAFileWithoutOtherNames) {
    TempDir dir;
    WriteFile(dir.file("f"), "x");
    ASSERT_TRUE(RemoveOwnerWritePermission(dir.file("f")));
    ASSERT_TRUE(MakeHardLink(dir.file("f"), dir.file("g")));
    EXPECT_EQ(AddOwnerWritePermissionToSoleName(dir.file("f")).failure().error, FileError::NotRegular);
    EXPECT_FALSE(QueryEntry(dir.file("g"))->ownerWritable);
    // The order matters: g is made writable first because Windows deletes no read-only file. That
    // change also reaches f through the shared file, so f is made read-only again before the call
    // is tried on it as a sole name.
    ASSERT_TRUE(AddOwnerWritePermission(dir.file("g")));
    ASSERT_TRUE(RemoveFile(dir.file("g")));
    ASSERT_TRUE(RemoveOwnerWritePermission(dir.file("f")));
    EXPECT_TRUE(AddOwnerWritePermissionToSoleName(dir.file("f")));
    EXPECT_TRUE(QueryEntry(dir.file("f"))->ownerWritable);
    EXPECT_EQ(AddOwnerWritePermissionToSoleName(dir.path()).failure().error, FileError::NotRegular);
}

TEST(ListDirectory, IncludesDotEntries) {
    TempDir dir;
    WriteFile(dir.file("a"), "");
    auto names = ListDirectory(dir.path());
    ASSERT_TRUE(names);
    // The system promises no order for the entries of a folder, so they are sorted before the
    // comparison. The dot entries are part of the result, and callers that walk a folder have to
    // pass over them.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".", "..", "a"}));
    EXPECT_EQ(ListDirectory(dir.file("missing")).failure().error, FileError::NotFound);
}

TEST(Paths, DelimiterAbsoluteAndJoin) {
    struct Case {
        const char* path;
        bool absolute;
        std::size_t lastDelimiter;
    };
#ifdef _WIN32
    // Both slashes count as delimiters, and the last of either kind is reported: d/x\y gives 3. A
    // path is absolute only with a full root, so C:x.txt, which depends on the drive's current
    // folder, and \x.txt, which depends on the current drive, are not.
    const Case cases[] = {
        {"C:\\d\\x.txt", true, 4},
        {"c:/d/x.txt", true, 4},
        {"\\\\server\\share\\x", true, 14},
        {"\\\\?\\C:\\x", true, 6},
        {"C:x.txt", false, std::string::npos},
        {"\\x.txt", false, 0},
        {"d\\x.txt", false, 1},
        {"d/x\\y", false, 3},
        {"", false, std::string::npos},
    };
#else
    // A backslash is an ordinary character in a name here, so the Windows path is relative and has
    // no delimiter at all. The empty path is not absolute either.
    const Case cases[] = {
        {"/d/x.txt", true, 2},
        {"d/x.txt", false, 1},
        {"C:\\d\\x.txt", false, std::string::npos},
        {"", false, std::string::npos},
    };
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
        EXPECT_EQ(LastPathDelimiter(c.path), c.lastDelimiter);
    }
    // Joining adds a delimiter only where one is needed. An empty folder gets none, since x would
    // otherwise turn into a path from the root, and a folder that already ends with one does not
    // get a second.
    EXPECT_EQ(JoinPath("", "x"), "x");
    EXPECT_EQ(JoinPath(std::string("d") + kPathDelimiter, "x"), std::string("d") + kPathDelimiter + "x");
    EXPECT_EQ(JoinPath("d", "x"), std::string("d") + kPathDelimiter + "x");
}

#ifdef _WIN32
// Windows' own rules: the entry itself without following anything, sharing modes instead of advisory locks,
// the read-only attribute, names that differ only in case, names Windows forbids, long paths and large files.

std::wstring Wide(const std::string& utf8) {
    // The number of UTF-8 bytes is enough room, because no character needs more UTF-16 units than
    // it has bytes: a four-byte character becomes two units. The string is then cut to the count
    // that was really written.
    std::wstring out(utf8.size(), L'\0');
    out.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                              out.data(), static_cast<int>(out.size()))));
    return out;
}

// Another program's handle on a file, opened with the sharing it allows others.
class HeldByAnother {
public:
    // The share argument says what others may do while this handle is open, so each test chooses
    // which later opens and deletes conflict with it. The open can itself be refused, and valid
    // has to be asked before relying on the hold.
    HeldByAnother(const std::string& path, DWORD share)
        : h_(::CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldByAnother() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    // The object closes this handle when it goes out of scope, so a block around it decides how
    // long the file counts as open elsewhere.
    HANDLE h_;
};

TEST(WindowsFiles, BothDelimitersAndAnyCaseNameTheSameFile) {
    TempDir dir;
    WriteFile(dir.file("Report.TXT"), "12345");
    std::string forward = dir.file("report.txt");
    // Every backslash in the path is changed, including those of the temporary folder, so the
    // whole path is tried with the other delimiter.
    std::replace(forward.begin(), forward.end(), '\\', '/');
    for (const std::string& name : {dir.file("report.txt"), dir.file("REPORT.txt"), forward}) {
        SCOPED_TRACE(name);
        const auto status = QueryEntry(name);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->kind, EntryKind::Regular);
        EXPECT_EQ(status->size, 5u);
    }
    // A name that differs only in case is the same entry: the no-replace move refuses another file of that name.
    WriteFile(dir.file("other"), "o");
    EXPECT_FALSE(RenameNoReplace(dir.file("other"), dir.file("REPORT.TXT")));
    EXPECT_EQ(ReadFile(dir.file("Report.TXT")), "12345");
}

TEST(WindowsFiles, NamesWindowsForbidsAreRefused) {
    TempDir dir;
    WriteFile(dir.file("f"), "x");
    // The star and the question mark matter most for QueryEntry: a lookup that treated them as
    // wildcards could find some other entry instead of refusing the name.
    for (const char* name : {"a?b", "a*b", "a<b", "a>b", "a|b", "a\"b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(RenameNoReplace(dir.file("f"), dir.file(name)));
        EXPECT_FALSE(MakeDirectory(dir.file(name)));
        EXPECT_FALSE(QueryEntry(dir.file(name)));
    }
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"f"});
}

TEST(WindowsFiles, AFileOpenElsewhereIsNeverOpenedForDestruction) {
    TempDir dir;
    WriteFile(dir.file("shared"), "content");
    WriteFile(dir.file("deletable"), "content");
    {
        // Open for reading without delete sharing: no exclusive handle, and no delete either.
        HeldByAnother reader(dir.file("shared"), FILE_SHARE_READ | FILE_SHARE_WRITE);
        // Without this check a failed open would leave the file free, and the refusals expected
        // below would be missing for the wrong reason.
        ASSERT_TRUE(reader.valid());
        ExclusiveWritableFile file;
        EXPECT_EQ(ExclusiveWritableFile::Open(dir.file("shared"), file).failure(),
                  (FileFailure{FileError::Locked, ERROR_SHARING_VIOLATION}));
        EXPECT_EQ(RemoveFile(dir.file("shared")).failure(), (FileFailure{FileError::Locked, ERROR_SHARING_VIOLATION}));
        EXPECT_EQ(ReadFile(dir.file("shared")), "content");
    }
    {
        // A holder that allows deleting: still no exclusive handle, but the delete goes through.
        HeldByAnother reader(dir.file("deletable"), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        ASSERT_TRUE(reader.valid());
        ExclusiveWritableFile file;
        EXPECT_EQ(ExclusiveWritableFile::Open(dir.file("deletable"), file).failure().error, FileError::Locked);
        // Deleting asks only that the holder shares deletion, while the exclusive open conflicts
        // with any other handle. So one call succeeds and the other fails on the same held file.
        EXPECT_TRUE(RemoveFile(dir.file("deletable")));
    }
    // Once nobody holds it, the file opens, and while it is held nobody else can open it.
    ExclusiveWritableFile file;
    ASSERT_TRUE(ExclusiveWritableFile::Open(dir.file("shared"), file));
    // The newcomer allows everything to others and is still refused, because the handle already
    // open shares nothing. The temporary object closes its handle, if it got one, at the end of
    // the statement.
    EXPECT_FALSE(HeldByAnother(dir.file("shared"), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE).valid());
}

TEST(WindowsFiles, TheReadOnlyAttribute) {
    TempDir dir;
    WriteFile(dir.file("f"), "x");
    ASSERT_TRUE(RemoveOwnerWritePermission(dir.file("f")));
    auto status = QueryEntry(dir.file("f"));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->ownerWritable);
    // The raw attributes are compared too, to show that the missing owner's permission is really
    // the read-only attribute and not something worked out from an access list.
    EXPECT_TRUE(status->attributes & FILE_ATTRIBUTE_READONLY);
    // Windows refuses to delete a read-only file (the wipe passes over the attribute for its delete).
    EXPECT_EQ(RemoveFile(dir.file("f")).failure(), (FileFailure{FileError::AccessDenied, ERROR_ACCESS_DENIED}));
    ASSERT_TRUE(AddOwnerWritePermission(dir.file("f")));
    status = QueryEntry(dir.file("f"));
    EXPECT_TRUE(status->ownerWritable);
    ExclusiveWritableFile file;
    EXPECT_TRUE(ExclusiveWritableFile::Open(dir.file("f"), file));
    // The exclusive handle does not share deletion, so it has to be closed before the file can be
    // removed, even by the same program.
    file.Close();
    EXPECT_TRUE(RemoveFile(dir.file("f")));
}

TEST(WindowsFiles, PathsLongerThanMaxPath) {
    TempDir dir;
    std::string folder = dir.path();
    // MAX_PATH is 260. Each round adds 41 characters, a delimiter and forty letters, and makes
    // that folder, until the path has at least 300. Every single name stays far below the limit
    // for one component, so only the total length is tested.
    while (folder.size() < 300) {
        folder = JoinPath(folder, std::string(40, 'd'));
        ASSERT_TRUE(MakeDirectory(folder)) << folder.size();
    }
    const std::string path = JoinPath(folder, "file");
    // Replacing also has to make its temporary file under a long path, so this one call tries
    // creation, writing and renaming beyond the limit.
    ASSERT_TRUE(ReplaceFileContent(path, "deep"));
    EXPECT_EQ(ReadWholeFile(path, 100).Optional(), std::optional<std::string>("deep"));
    EXPECT_TRUE(RenameNoReplace(path, JoinPath(folder, "moved")));
    EXPECT_TRUE(RemoveFile(JoinPath(folder, "moved")));
}

TEST(WindowsFiles, LengthsBeyondFourGigabytes) {
    TempDir dir;
    WriteFile(dir.file("big"), "");
    // The value is 5368709123. If its upper half were lost, 1073741827 would remain, a length that
    // is still plausible, so the exact comparison below catches a 32-bit value anywhere on the
    // way.
    constexpr std::int64_t kBig = (5LL << 30) + 3;
    ExclusiveWritableFile file;
    ASSERT_TRUE(ExclusiveWritableFile::Open(dir.file("big"), file));
    ASSERT_TRUE(file.SetLength(kBig));
    EXPECT_EQ(file.Length().value_or(-1), kBig);
    // Writing the last byte uses an offset that also needs more than 32 bits, and it must not
    // lengthen the file.
    EXPECT_TRUE(file.WriteAt(kBig - 1, "z", 1));
    // The entry is queried while the file is held exclusively, so this works only if the query
    // needs no read access to the content.
    EXPECT_EQ(QueryEntry(dir.file("big"))->size, static_cast<std::uint64_t>(kBig));
    ASSERT_TRUE(file.SetLength(0));
    EXPECT_EQ(file.Length().value_or(-1), 0);
}

// A folder whose access list refuses every new file in it, while it lives; the files in it stay as they are.
class FolderTakingNoNewFile {
public:
    // The list is protected from inheritance, and the refusal stands before the permission, since
    // entries are examined in order. The refusal is not passed on to files, so those already in
    // the folder can still be written; only the permission carries the inheritance flags.
    explicit FolderTakingNoNewFile(const std::string& folder) : folder_(Wide(folder)) {
        // Deny "add file" to everyone, allow everything else.
        closed_ = Apply(L"D:P(D;;0x2;;;WD)(A;OICI;FA;;;WD)");
    }
    // The folder is opened again on every way out of the block, a skipped or failed test included;
    // otherwise it would go on refusing new files after the test.
    ~FolderTakingNoNewFile() { Apply(L"D:(A;OICI;FA;;;WD)"); }
    // Whether the system keeps to it: a new file is refused.
    bool Refuses() const {
        // Setting the list may succeed on a system that does not enforce it, so a real file is
        // tried. Only ERROR_ACCESS_DENIED counts as the refusal; any other error proves nothing
        // about the list.
        if (!closed_) return false;
        HANDLE h = ::CreateFileW((folder_ + L"\\probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_ACCESS_DENIED;
        ::CloseHandle(h);
        ::DeleteFileW((folder_ + L"\\probe").c_str());
        // The probe could be created, so the list has no effect. The file has been closed and
        // deleted again, which keeps it out of the folder listing.
        return false;
    }

private:
    bool Apply(const wchar_t* sddl) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The conversion allocates the descriptor, and the caller has to release it with
        // LocalFree. When it fails there is nothing to release.
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
            return false;
        const bool ok = ::SetFileSecurityW(folder_.c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
        ::LocalFree(descriptor);
        return ok;
    }
    // This member has to stay declared before closed_, since the constructor uses it in Apply and
    // the default initializer of closed_ runs before the constructor's body.
    std::wstring folder_;
    bool closed_ = false;
};

TEST(WindowsFiles, AFolderThatTakesNoNewFileGetsTheLogRewrittenInPlace) {
    TempDir dir;
    const std::string folder = dir.file("closed");
    ASSERT_TRUE(MakeDirectory(folder));
    const std::string log = JoinPath(folder, "log");
    const std::string held = JoinPath(folder, "held");
    const std::string sharing = JoinPath(folder, "sharing");
    const std::string readOnly = JoinPath(folder, "read-only");
    // All the files are made before the folder is closed, because afterwards not even the test
    // could add one. Each begins with the same longer content, so a rewrite and an untouched file
    // are easy to tell apart.
    for (const std::string& path : {log, held, sharing, readOnly}) WriteFile(path, "an older and longer content");
    ASSERT_TRUE(RemoveOwnerWritePermission(readOnly));
    {
        // The object is declared first in its block and therefore destroyed last: the two holders
        // close their files before the folder gets its open access list back.
        FolderTakingNoNewFile closed(folder);
        if (!closed.Refuses()) GTEST_SKIP() << "a folder's access list is not enforced here (Wine keeps no ACLs)";
        EXPECT_TRUE(ReplaceFileContent(log, "new"));
        // Another program holds the file: only one that shares writing lets it be rewritten.
        HeldByAnother reader(held, FILE_SHARE_READ | FILE_SHARE_DELETE);
        HeldByAnother writerSharing(sharing, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(reader.valid());
        ASSERT_TRUE(writerSharing.valid());
        // This holder shares reading and deleting but not writing. A delete would be allowed, but
        // the rewrite in place needs write access and is reported as Locked.
        EXPECT_EQ(ReplaceFileContent(held, "new").failure().error, FileError::Locked);
        EXPECT_TRUE(ReplaceFileContent(sharing, "new"));
        // A read-only log is never rewritten, and no file is made that was not there.
        EXPECT_FALSE(ReplaceFileContent(readOnly, "new"));
        EXPECT_FALSE(ReplaceFileContent(JoinPath(folder, "other"), "x"));
    }
    // The contents are read after the block, when no other handle is open on the files. The held
    // and read-only ones must still have the whole old text, which shows that a refused rewrite
    // does not empty the file first.
    EXPECT_EQ(ReadFile(log), "new");
    EXPECT_EQ(ReadFile(held), "an older and longer content");
    EXPECT_EQ(ReadFile(sharing), "new");
    EXPECT_EQ(ReadFile(readOnly), "an older and longer content");
    EXPECT_EQ(ListNames(folder), (std::vector<std::string>{"held", "log", "read-only", "sharing"}));
    // Windows does not delete a file with the read-only attribute, so it is taken off before the
    // temporary folder goes away.
    AddOwnerWritePermission(readOnly);
}

TEST(WindowsFiles, ALinkIsTheEntryItself) {
    TempDir dir;
    WriteFile(dir.file("target"), "keep");
    BLANQ_SYMLINK_OR_SKIP(dir.file("target"), dir.file("link"));
    EXPECT_EQ(QueryEntry(dir.file("link"))->kind, EntryKind::Symlink);
    ExclusiveWritableFile file;
    // The link leads to an ordinary file that could be opened, so the refusal shows that the open
    // does not follow it. The target's content is checked afterwards, since a followed link would
    // expose that file to being overwritten.
    EXPECT_EQ(ExclusiveWritableFile::Open(dir.file("link"), file).failure().error, FileError::NotRegular);
    EXPECT_EQ(ReadFile(dir.file("target")), "keep");
}
#endif

}  // namespace
}  // namespace blanq::platform
