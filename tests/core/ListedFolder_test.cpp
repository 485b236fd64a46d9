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
    std::string listed = JoinPath(reports, "q3.txt");
    Share() {
        EXPECT_TRUE(MakeFolder(reports));
        EXPECT_TRUE(MakeFolder(victim));
        WriteFile(listed, "shared figures");
        WriteFile(JoinPath(victim, "q3.txt"), "private thesis");
    }
};

struct ListedCase {
    const char* name;
    // What happens between the listing and the row's turn; gives where the other folder's file is then.
    std::function<std::string(Share&)> meanwhile;
    bool destroyed;
    WipeFailure failure;
};

const ListedCase kCases[] = {
    {"nothing happens", [](Share& s) { return JoinPath(s.victim, "q3.txt"); }, true, WipeFailure::None},
    {"the folder is moved away",
     [](Share& s) {
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         return JoinPath(s.victim, "q3.txt");
     },
     false, WipeFailure::Missing},
    {"another folder takes the folder's name",
     [](Share& s) {
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         EXPECT_TRUE(platform::RenameNoReplace(s.victim, s.reports));
         return JoinPath(s.reports, "q3.txt");
     },
     false, WipeFailure::FolderChanged},
#ifndef _WIN32
    {"the folder is swapped for a link to another",
     [](Share& s) {
         // mv share/reports share/.old; ln -s ~victim/Documents share/reports
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         EXPECT_EQ(::symlink(s.victim.c_str(), s.reports.c_str()), 0);
         return JoinPath(s.victim, "q3.txt");
     },
     false, WipeFailure::FolderChanged},
#endif
};

TEST(WipeListedFile, WipesInTheListedFolderOrNowhere) {
    for (const ListedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Share share;
        const auto identity = platform::IdentifyFolder(platform::FolderPartOf(share.listed));
        ASSERT_TRUE(identity);
        ASSERT_TRUE(platform::RemoveOwnerWritePermission(JoinPath(share.victim, "q3.txt")));
        const std::string theirs = c.meanwhile(share);
        TVidozad engine;
        engine.RandomRename = true;
        WipeReason reason;
        EXPECT_EQ(engine.WipeListedFile(share.listed, identity, TVidozad::kModeNoPass, true, reason), c.destroyed);
        EXPECT_EQ(reason.failure, c.failure);
        // The other folder's file keeps its name, its content and its protection.
        EXPECT_EQ(ReadFile(theirs), "private thesis");
        EXPECT_FALSE(platform::QueryEntry(theirs)->ownerWritable);
        if (c.destroyed) {
            EXPECT_TRUE(ListNames(share.reports).empty());
        } else {
            // The listed file is left whole where it went: a refused row does nothing.
            EXPECT_EQ(ReadFile(JoinPath(share.old, "q3.txt")), "shared figures");
        }
    }
}

TEST(WipeListedFile, RefusesARowWhoseFolderDidNotExistWhenListed) {
    Share share;
    TVidozad engine;
    engine.RandomRename = true;
    WipeReason reason;
    EXPECT_FALSE(engine.WipeListedFile(share.listed, std::nullopt, TVidozad::kModeNoPass, true, reason));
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
                                       TVidozad::kModeNoPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::Folder);
    EXPECT_EQ(ListNames(share.reports), (std::vector<std::string>{"q3.txt", "sub"}));
}

}  // namespace
}  // namespace blanq
