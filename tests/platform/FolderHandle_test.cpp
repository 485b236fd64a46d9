/*
 * Works on real files in a temporary directory to pin down how a held folder, and single entries
 * opened in it, behave when names and paths change under them. An identity taken from a path is
 * handed to FolderHandle::Open, which opens the path again and compares what it finds.
 * FolderEntry::Open then takes one name in that held folder, and renames, writes and removals go
 * through the entry. Results are mostly checked a second time by plain path, so a handle's own
 * word is not the only evidence. The last tests depend on the platform, since a held folder's path
 * can be swapped on POSIX but not on Windows.
 */
#include "platform/FolderHandle.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/TempDir.h"

namespace blanq::platform {
namespace {

using test::Exists;
using test::ListNames;
using test::MakeFolder;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A folder share/reports with one file in it, as a user lists it.
struct Share {
    // Members are initialised in the order they are declared, and each path is built from the
    // member above it, so this order must stay.
    TempDir dir;
    std::string reports = dir.file("reports");
    std::string file = JoinPath(reports, "q3.txt");
    Share() {
        // EXPECT and not ASSERT, because ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(MakeFolder(reports));
        WriteFile(file, "quarterly figures");
    }
};

TEST(FolderParts, SplitAPathAtItsLastDelimiter) {
    // A string and not a char, so that + joins text; a char plus a literal would be pointer
    // arithmetic.
    const std::string d(1, kPathDelimiter);
    // The folder part keeps its trailing delimiter, so folder part and name part put together give
    // the path again: "/a/" and "b.txt" for "/a/b.txt".
    EXPECT_EQ(FolderPartOf(d + "a" + d + "b.txt"), d + "a" + d);
    EXPECT_EQ(NamePartOf(d + "a" + d + "b.txt"), "b.txt");
    EXPECT_EQ(FolderPartOf(d + "b.txt"), d);
    EXPECT_EQ(FolderPartOf("b.txt"), "");
    EXPECT_EQ(NamePartOf("b.txt"), "b.txt");
    EXPECT_EQ(NamePartOf(d + "a" + d), "");
}

TEST(FolderHandle, WorksInTheFolderThatWasListed) {
    Share share;
    // This path ends in a delimiter and share.reports does not; both spellings must give the same
    // identity.
    const auto identity = IdentifyFolder(FolderPartOf(share.file));
    ASSERT_TRUE(identity);
    EXPECT_EQ(IdentifyFolder(share.reports), identity);
    FolderHandle folder;
    ASSERT_EQ(FolderHandle::Open(FolderPartOf(share.file), *identity, folder), FolderOpenResult::Opened);
    const auto status = folder.QueryEntry("q3.txt");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, EntryKind::Regular);
    EXPECT_FALSE(folder.QueryEntry("missing"));

    FolderEntry entry;
    ASSERT_TRUE(FolderEntry::Open(folder, "q3.txt", entry));
    // Kept in a variable so that the system's error code can be printed; the streamed part is
    // evaluated only when the expectation fails.
    const auto moved = entry.RenameNoReplace("renamed");
    EXPECT_TRUE(moved) << moved.failure().systemCode;
    EXPECT_EQ(entry.Name(), "renamed");
    {
        // The inner block destroys the writer before the file is read by path and removed through
        // the entry.
        ExclusiveWritableFile writer;
        ASSERT_TRUE(entry.OpenForWrite(writer));
        EXPECT_TRUE(writer.SetLength(0));
    }
    // The 17 bytes are gone from the file under its new name, so the writer opened after the
    // rename reached the renamed file.
    EXPECT_EQ(ReadFile(JoinPath(share.reports, "renamed")), "");
    EXPECT_TRUE(entry.Remove());
    EXPECT_FALSE(entry.IsOpen());
    EXPECT_FALSE(folder.QueryEntry("renamed"));
    EXPECT_TRUE(ListNames(share.reports).empty());
}

TEST(FolderHandle, RefusesAFolderPutInThePlaceOfTheListedOne) {
    Share share;
    const auto identity = IdentifyFolder(share.reports);
    ASSERT_TRUE(identity);
    // Moved aside and not deleted: while the old folder exists, the file system cannot give its
    // identity to the new one made below. With nothing at the path, the first Open reports
    // Missing; with the new folder there, the second reports Changed.
    ASSERT_TRUE(RenameNoReplace(share.reports, share.dir.file(".old")));
    FolderHandle folder;
    EXPECT_EQ(FolderHandle::Open(share.reports, *identity, folder), FolderOpenResult::Missing);
    ASSERT_TRUE(MakeFolder(share.reports));
    WriteFile(share.file, "someone else's figures");
    EXPECT_EQ(FolderHandle::Open(share.reports, *identity, folder), FolderOpenResult::Changed);
    EXPECT_FALSE(folder.IsOpen());
    // The folder itself, wherever it went, is still the one identified.
    EXPECT_EQ(FolderHandle::Open(share.dir.file(".old"), *identity, folder), FolderOpenResult::Opened);
}

TEST(FolderHandle, IdentifiesFoldersOnly) {
    Share share;
    EXPECT_FALSE(IdentifyFolder(share.file));
    EXPECT_FALSE(IdentifyFolder(share.dir.file("missing")));
    // The explicit length 3 keeps the null byte and what follows it; without it the string would
    // end after "a".
    EXPECT_FALSE(IdentifyFolder(std::string("a\0b", 3)));
    EXPECT_NE(IdentifyFolder(share.reports), IdentifyFolder(share.dir.path()));
}

TEST(FolderEntry, TakesOneNameOfTheFolderOnly) {
    Share share;
    ASSERT_TRUE(MakeFolder(JoinPath(share.reports, "sub")));
    WriteFile(JoinPath(JoinPath(share.reports, "sub"), "deeper.txt"), "x");
    FolderHandle folder;
    ASSERT_EQ(FolderHandle::Open(share.reports, *IdentifyFolder(share.reports), folder), FolderOpenResult::Opened);
    FolderEntry entry;
    // Refused in turn are an empty name, a path through a subfolder, a name with a null byte
    // inside (6 + 1 + 1 = 8 bytes) and a name that is absent. deeper.txt does exist, so the second
    // is refused for being a path and not for lack of a file.
    for (const std::string& name : {std::string(), "sub" + std::string(1, kPathDelimiter) + "deeper.txt",
                                    std::string("q3.txt\0x", 8), std::string("missing")}) {
        EXPECT_EQ(FolderEntry::Open(folder, name, entry).failure().error, FileError::NotFound) << name;
    }
    // A folder inside is an entry too, and says so.
    ASSERT_TRUE(FolderEntry::Open(folder, "sub", entry));
    EXPECT_EQ(entry.Status()->kind, EntryKind::Directory);
    ExclusiveWritableFile writer;
    EXPECT_EQ(entry.OpenForWrite(writer).failure().error, FileError::NotRegular);
    // The failed removal must leave the subfolder's content alone, which the next line checks.
    EXPECT_FALSE(entry.Remove());
    EXPECT_TRUE(Exists(JoinPath(JoinPath(share.reports, "sub"), "deeper.txt")));
}

TEST(FolderEntry, RenameNeverReplaces) {
    Share share;
    WriteFile(JoinPath(share.reports, "taken"), "a stranger");
    FolderHandle folder;
    ASSERT_EQ(FolderHandle::Open(share.reports, *IdentifyFolder(share.reports), folder), FolderOpenResult::Opened);
    FolderEntry entry;
    ASSERT_TRUE(FolderEntry::Open(folder, "q3.txt", entry));
    // A refused rename changes nothing: the entry keeps its old name, and both files keep their
    // content.
    EXPECT_FALSE(entry.RenameNoReplace("taken"));
    EXPECT_EQ(entry.Name(), "q3.txt");
    EXPECT_EQ(ReadFile(JoinPath(share.reports, "taken")), "a stranger");
    EXPECT_EQ(ReadFile(share.file), "quarterly figures");
}

// A file is known by who it is, not by its name: the same file under another name, or after it was written, is
// itself; another file under its name, and a file saved anew over it, are not.
TEST(FolderEntry, IsTheFileIdentifiedOrNot) {
    Share share;
    const auto listed = IdentifyFile(share.file);
    ASSERT_TRUE(listed);
    EXPECT_FALSE(IdentifyFile(share.reports));  // a folder is no file
    EXPECT_FALSE(IdentifyFile(JoinPath(share.reports, "missing")));
    EXPECT_NE(IdentifyFile(share.file), IdentifyFile(JoinPath(share.dir.path(), "other")));

    FolderHandle folder;
    ASSERT_EQ(FolderHandle::Open(share.reports, *IdentifyFolder(share.reports), folder), FolderOpenResult::Opened);
    FolderEntry entry;
    WriteFile(share.file, "quarterly figures, revised");  // written in place: the same file
    ASSERT_TRUE(FolderEntry::Open(folder, "q3.txt", entry));
    EXPECT_TRUE(entry.Is(*listed));

    // Saved anew: a new file renamed over the old name (while nobody holds it: Windows refuses to replace a file
    // that is open).
    entry.Close();
    // The new file is made while the old one still exists, so the two cannot share an identity;
    // had the old one been deleted first, a file system could hand its number out again.
    WriteFile(JoinPath(share.reports, "q3.tmp"), "new figures");
    ASSERT_TRUE(RenameReplacing(JoinPath(share.reports, "q3.tmp"), share.file));
    ASSERT_TRUE(FolderEntry::Open(folder, "q3.txt", entry));
    EXPECT_FALSE(entry.Is(*listed));
}

// A move by name takes whatever has the name by then: the entry says when its name no longer names it.
TEST(FolderEntry, KnowsWhenItsNameNamesAnotherEntry) {
    Share share;
    FolderHandle folder;
    ASSERT_EQ(FolderHandle::Open(share.reports, *IdentifyFolder(share.reports), folder), FolderOpenResult::Opened);
    FolderEntry entry;
    ASSERT_TRUE(FolderEntry::Open(folder, "q3.txt", entry));
    EXPECT_TRUE(entry.StillNamed());
    // A rename through the entry updates the name it compares with, so it still counts as named.
    ASSERT_TRUE(entry.RenameNoReplace("moved"));
    EXPECT_TRUE(entry.StillNamed());
    // Another program moves the file away and puts another under its name.
    ASSERT_TRUE(RenameNoReplace(JoinPath(share.reports, "moved"), JoinPath(share.dir.path(), "away")));
    WriteFile(JoinPath(share.reports, "moved"), "a stranger");
    EXPECT_FALSE(entry.StillNamed());
    // A name that is gone altogether gives the same answer as one taken by another file.
    ASSERT_TRUE(RemoveFile(JoinPath(share.reports, "moved")));
    EXPECT_FALSE(entry.StillNamed());
}

TEST(FolderEntry, ClearsReadOnlyOnlyForAFileWithOneName) {
    Share share;
    ASSERT_TRUE(RemoveOwnerWritePermission(share.file));
    FolderHandle folder;
    ASSERT_EQ(FolderHandle::Open(share.reports, *IdentifyFolder(share.reports), folder), FolderOpenResult::Opened);
    FolderEntry entry;
    ASSERT_TRUE(FolderEntry::Open(folder, "q3.txt", entry));
    EXPECT_FALSE(entry.Status()->ownerWritable);
    EXPECT_TRUE(entry.AddOwnerWritePermissionToSoleName());
    EXPECT_TRUE(entry.Status()->ownerWritable);
    // Asked by path, so a status remembered only inside the entry would not pass.
    EXPECT_TRUE(QueryEntry(share.file)->ownerWritable);
}

#ifdef _WIN32
TEST(FolderHandle, NobodyRenamesOrDeletesTheFolderWhileItIsHeld) {
    Share share;
    FolderHandle folder;
    ASSERT_EQ(FolderHandle::Open(share.reports, *IdentifyFolder(share.reports), folder), FolderOpenResult::Opened);
    EXPECT_FALSE(RenameNoReplace(share.reports, share.dir.file(".old")));
    EXPECT_EQ(ListNames(share.dir.path()), std::vector<std::string>{"reports"});
    // The same rename succeeds once the handle is closed, which shows that the handle was what
    // blocked it.
    folder.Close();
    EXPECT_TRUE(RenameNoReplace(share.reports, share.dir.file(".old")));
}
#else
TEST(FolderHandle, StaysInTheHeldFolderWhenItsPathIsSwappedForALink) {
    Share share;
    const std::string victim = share.dir.file("Documents");
    ASSERT_TRUE(MakeFolder(victim));
    // It bears the same name as the listed file, so a call that went by path through the link
    // would find it and change it, not just fail.
    WriteFile(JoinPath(victim, "q3.txt"), "private");
    // Read-only, so that a permission change landing on the wrong file shows up in the mode check
    // at the end.
    ASSERT_EQ(::chmod(JoinPath(victim, "q3.txt").c_str(), 0400), 0);
    FolderHandle folder;
    ASSERT_EQ(FolderHandle::Open(share.reports, *IdentifyFolder(share.reports), folder), FolderOpenResult::Opened);
    // mv share/reports share/.old; ln -s ~victim/Documents share/reports
    ASSERT_TRUE(RenameNoReplace(share.reports, share.dir.file(".old")));
    ASSERT_EQ(::symlink(victim.c_str(), share.reports.c_str()), 0);

    // The path now leads to Documents, yet every step through the entry must land in the folder
    // moved to .old, which ends up empty.
    FolderEntry entry;
    ASSERT_TRUE(FolderEntry::Open(folder, "q3.txt", entry));
    EXPECT_TRUE(entry.AddOwnerWritePermissionToSoleName());
    EXPECT_TRUE(entry.RenameNoReplace("renamed"));
    {
        ExclusiveWritableFile writer;
        ASSERT_TRUE(entry.OpenForWrite(writer));
        EXPECT_TRUE(writer.SetLength(0));
    }
    EXPECT_TRUE(entry.Remove());
    EXPECT_FALSE(folder.QueryEntry("q3.txt"));
    EXPECT_TRUE(ListNames(share.dir.file(".old")).empty());
    EXPECT_EQ(ReadFile(JoinPath(victim, "q3.txt")), "private");
    EXPECT_EQ(QueryEntry(JoinPath(victim, "q3.txt"))->permissions, 0400u);
    EXPECT_EQ(ListNames(victim), std::vector<std::string>{"q3.txt"});
}

TEST(FolderEntry, ALinkIsTheLink) {
    Share share;
    const std::string target = share.dir.file("target.txt");
    WriteFile(target, "not listed");
    ASSERT_EQ(::chmod(target.c_str(), 0400), 0);
    ASSERT_EQ(::symlink(target.c_str(), JoinPath(share.reports, "link").c_str()), 0);
    FolderHandle folder;
    ASSERT_EQ(FolderHandle::Open(share.reports, *IdentifyFolder(share.reports), folder), FolderOpenResult::Opened);
    // The link is reported as itself and not as the regular file it points to.
    EXPECT_EQ(folder.QueryEntry("link")->kind, EntryKind::Symlink);
    FolderEntry entry;
    ASSERT_TRUE(FolderEntry::Open(folder, "link", entry));
    EXPECT_EQ(entry.Status()->kind, EntryKind::Symlink);
    // Refused for a link; the target's mode must still be 0400 at the end.
    EXPECT_FALSE(entry.AddOwnerWritePermissionToSoleName());
    ExclusiveWritableFile writer;
    EXPECT_EQ(entry.OpenForWrite(writer).failure().error, FileError::NotRegular);
    // Removes the link alone; the target keeps its content and mode.
    EXPECT_TRUE(entry.Remove());
    EXPECT_EQ(ReadFile(target), "not listed");
    EXPECT_EQ(QueryEntry(target)->permissions, 0400u);
}

TEST(FolderHandle, AFolderReachedThroughALinkWhenListedIsTheFolderItLedTo) {
    Share share;
    const std::string link = share.dir.file("docs");
    ASSERT_EQ(::symlink(share.reports.c_str(), link.c_str()), 0);
    const auto identity = IdentifyFolder(link);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity, IdentifyFolder(share.reports));
    FolderHandle folder;
    EXPECT_EQ(FolderHandle::Open(link, *identity, folder), FolderOpenResult::Opened);
    // Pointed elsewhere later, the link leads to another folder.
    ASSERT_EQ(::unlink(link.c_str()), 0);
    // The new target is an existing folder, so the result is Changed and not Missing.
    ASSERT_EQ(::symlink(share.dir.path().c_str(), link.c_str()), 0);
    EXPECT_EQ(FolderHandle::Open(link, *identity, folder), FolderOpenResult::Changed);
}
#endif

}  // namespace
}  // namespace blanq::platform
