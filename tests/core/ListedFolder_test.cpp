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
#include "support/SharedFolder.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using platform::JoinPath;
using test::ListNames;
using test::MakeFolder;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct TemporaryFolder {
    TempDir dir;
};

// The shared folder in a temporary folder of its own, made before it.
struct Share : TemporaryFolder, test::SharedFolder {
    Share() : SharedFolder(dir.path(), dir.file("Documents")) { EXPECT_TRUE(made); }
};

struct ListedCase {
    const char* name;
    // What happens between the listing and the row's turn; gives where the other folder's file is then.
    std::function<std::string(Share&)> meanwhile;
    bool destroyed;
    WipeFailure failure;
};

const ListedCase kCases[] = {
    {"nothing happens", [](Share& s) { return JoinPath(s.documents, "q3.txt"); }, true, WipeFailure::None},
    {"the folder is moved away",
     [](Share& s) {
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         return JoinPath(s.documents, "q3.txt");
     },
     false, WipeFailure::Missing},
    {"another folder takes the folder's name",
     [](Share& s) {
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         EXPECT_TRUE(platform::RenameNoReplace(s.documents, s.reports));
         return JoinPath(s.reports, "q3.txt");
     },
     false, WipeFailure::FolderChanged},
#ifndef _WIN32
    {"the folder is swapped for a link to another",
     [](Share& s) {
         // mv share/reports share/.old; ln -s ~victim/Documents share/reports
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         EXPECT_EQ(::symlink(s.documents.c_str(), s.reports.c_str()), 0);
         return JoinPath(s.documents, "q3.txt");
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
        ASSERT_TRUE(platform::RemoveOwnerWritePermission(JoinPath(share.documents, "q3.txt")));
        const std::string theirs = c.meanwhile(share);
        TVidozad engine;
        engine.RandomRename = true;
        WipeReason reason;
        EXPECT_EQ(engine.WipeListedFile(share.listed, identity, TVidozad::kModeNoPass, true, reason), c.destroyed);
        EXPECT_EQ(reason.failure, c.failure);
        // The other folder's file keeps its name, its content and its protection.
        EXPECT_EQ(ReadFile(theirs), test::kPrivateThesis);
        EXPECT_FALSE(platform::QueryEntry(theirs)->ownerWritable);
        if (c.destroyed) {
            EXPECT_TRUE(ListNames(share.reports).empty());
        } else {
            // The listed file is left whole where it went: a refused row does nothing.
            EXPECT_EQ(ReadFile(JoinPath(share.old, "q3.txt")), test::kSharedFigures);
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
    EXPECT_EQ(ReadFile(share.listed), test::kSharedFigures);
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
