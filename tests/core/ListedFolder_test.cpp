// The deletion run's form of the engine: the file is wiped in the folder it was listed in, or not at all.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>

#include "core/U_Vidozad.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandle.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using platform::JoinPath;
using test::ListNames;
using test::MakeFolder;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct Share {
    TempDir dir;
    std::string reports = dir.file("reports");
    std::string old = dir.file(".old");
    std::string victim = dir.file("Documents");
    std::string stash = dir.file("stash");
    std::string listed = JoinPath(reports, "q3.txt");
    Share() {
        EXPECT_TRUE(MakeFolder(reports));
        EXPECT_TRUE(MakeFolder(victim));
        EXPECT_TRUE(MakeFolder(stash));
        WriteFile(listed, "shared figures");
        WriteFile(JoinPath(victim, "q3.txt"), "private thesis");
    }
};

// Where things are after what happened between the listing and the row's turn.
struct Aftermath {
    std::string theirs;          // a file that is not the one listed and must stay whole
    std::string theirContent;    // what it holds
    std::string listedNow = {};  // where the listed file went, when it is to stay whole there; empty when it goes
};

struct ListedCase {
    const char* name;
    std::function<Aftermath(Share&)> meanwhile;
    bool destroyed;
    WipeFailure failure;
};

const ListedCase kCases[] = {
    {"nothing happens",
     [](Share& s) {
         return Aftermath{JoinPath(s.victim, "q3.txt"), "private thesis"};
     },
     true, WipeFailure::None},
    {"the folder is moved away",
     [](Share& s) {
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         return Aftermath{JoinPath(s.victim, "q3.txt"), "private thesis", JoinPath(s.old, "q3.txt")};
     },
     false, WipeFailure::Missing},
    {"another folder takes the folder's name",
     [](Share& s) {
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         EXPECT_TRUE(platform::RenameNoReplace(s.victim, s.reports));
         return Aftermath{JoinPath(s.reports, "q3.txt"), "private thesis", JoinPath(s.old, "q3.txt")};
     },
     false, WipeFailure::FolderChanged},
#ifndef _WIN32
    {"the folder is swapped for a link to another",
     [](Share& s) {
         // mv share/reports share/.old; ln -s ~victim/Documents share/reports
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         EXPECT_EQ(::symlink(s.victim.c_str(), s.reports.c_str()), 0);
         return Aftermath{JoinPath(s.victim, "q3.txt"), "private thesis", JoinPath(s.old, "q3.txt")};
     },
     false, WipeFailure::FolderChanged},
#endif
    {"another file takes the file's name in the same folder",
     [](Share& s) {
         // mv share/reports/q3.txt share/stash; mv share/Documents/q3.txt share/reports/q3.txt
         EXPECT_TRUE(platform::RenameNoReplace(s.listed, JoinPath(s.stash, "q3.txt")));
         EXPECT_TRUE(platform::RenameNoReplace(JoinPath(s.victim, "q3.txt"), s.listed));
         return Aftermath{s.listed, "private thesis", JoinPath(s.stash, "q3.txt")};
     },
     false, WipeFailure::FileChanged},
    {"an editor saves the file anew",
     [](Share& s) {
         const std::string saved = JoinPath(s.reports, ".q3.txt.swp");
         WriteFile(saved, "revised figures");
         EXPECT_TRUE(platform::RenameReplacing(saved, s.listed));
         return Aftermath{s.listed, "revised figures"};
     },
     false, WipeFailure::FileChanged},
    {"the file is gone and nothing took its name",
     [](Share& s) {
         EXPECT_TRUE(platform::RenameNoReplace(s.listed, JoinPath(s.stash, "q3.txt")));
         return Aftermath{JoinPath(s.victim, "q3.txt"), "private thesis", JoinPath(s.stash, "q3.txt")};
     },
     false, WipeFailure::Missing},
};

TEST(WipeListedFile, WipesTheListedFileInTheListedFolderOrNothing) {
    for (const ListedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Share share;
        const auto folder = platform::IdentifyFolder(platform::FolderPartOf(share.listed));
        const auto file = platform::IdentifyFile(share.listed);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(file);
        ASSERT_TRUE(platform::RemoveOwnerWritePermission(JoinPath(share.victim, "q3.txt")));
        const Aftermath after = c.meanwhile(share);
        const auto theirNames = ListNames(platform::FolderPartOf(after.theirs));
        TVidozad engine;
        engine.RandomRename = true;
        WipeReason reason;
        EXPECT_EQ(engine.WipeListedFile(share.listed, folder, file, TVidozad::kModeRandomPass, true, reason),
                  c.destroyed);
        EXPECT_EQ(reason.failure, c.failure);
        // The other file keeps its name, its content and (when it had none) its protection; its folder gains and
        // loses no name.
        EXPECT_EQ(ReadFile(after.theirs), after.theirContent);
        if (after.theirContent == "private thesis") {
            EXPECT_FALSE(platform::QueryEntry(after.theirs)->ownerWritable);
        }
        EXPECT_EQ(ListNames(platform::FolderPartOf(after.theirs)), theirNames);
        if (c.destroyed) {
            EXPECT_TRUE(ListNames(share.reports).empty());
        }
        // The listed file is left whole where it went: a refused row does nothing.
        if (!after.listedNow.empty()) {
            EXPECT_EQ(ReadFile(after.listedNow), "shared figures");
        }
    }
}

TEST(WipeListedFile, ANameWithNothingUnderItWhenListedTakesNoFileMadeSince) {
    Share share;
    const std::string later = JoinPath(share.reports, "later.txt");
    const auto folder = platform::IdentifyFolder(share.reports);
    ASSERT_FALSE(platform::IdentifyFile(later));
    WriteFile(later, "made after the listing");
    TVidozad engine;
    engine.RandomRename = true;
    WipeReason reason;
    EXPECT_FALSE(engine.WipeListedFile(later, folder, std::nullopt, TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::FileChanged);
    EXPECT_EQ(ReadFile(later), "made after the listing");
    EXPECT_EQ(ListNames(share.reports), (std::vector<std::string>{"later.txt", "q3.txt"}));
}

TEST(WipeListedFile, RefusesARowWhoseFolderDidNotExistWhenListed) {
    Share share;
    TVidozad engine;
    engine.RandomRename = true;
    WipeReason reason;
    EXPECT_FALSE(engine.WipeListedFile(share.listed, std::nullopt, platform::IdentifyFile(share.listed),
                                       TVidozad::kModeNoPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::FolderUnknown);
    EXPECT_EQ(ReadFile(share.listed), "shared figures");
    EXPECT_FALSE(WipeReasonText(reason).empty());
    EXPECT_NE(WipeReasonText(reason), WipeReasonText({WipeFailure::FolderChanged, 0}));
}

TEST(WipeListedFile, AFolderInTheListedOneIsNoFile) {
    Share share;
    ASSERT_TRUE(MakeFolder(JoinPath(share.reports, "sub")));
    TVidozad engine;
    WipeReason reason;
    EXPECT_FALSE(engine.WipeListedFile(JoinPath(share.reports, "sub"), platform::IdentifyFolder(share.reports),
                                       std::nullopt, TVidozad::kModeNoPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::Folder);
    EXPECT_EQ(ListNames(share.reports), (std::vector<std::string>{"q3.txt", "sub"}));
}

}  // namespace
}  // namespace blanq
