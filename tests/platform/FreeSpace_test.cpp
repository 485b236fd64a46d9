// The free-space service on a real folder: the file system that holds it and its space, fill files with and
// without names, Blanq's own fill folder, and (on Linux, on loop-mounted images) the Trash by the XDG rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/FileSystem.h"
#include "platform/FreeSpace.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "support/LoopImage.h"
#endif

namespace blanq::platform {
namespace {

using test::TempDir;

constexpr char kCacheTagSignature[] = "Signature: 8a477f597d28d172789f06886806bc55";

bool HasName(const std::string& folder, const std::string& name) {
    for (const std::string& entry : ListDirectory(folder).value_or({}))
        if (entry == name) return true;
    return false;
}

std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    for (const std::string& entry : ListDirectory(folder).value_or({}))
        if (entry != "." && entry != "..") ++count;
    return count;
}

TEST(FreeSpaceVolume, TheFolderLiesOnTheFileSystemItNames) {
    TempDir dir;
    const auto volume = QueryVolume(dir.path());
    ASSERT_TRUE(volume) << volume.failure().systemCode;
    EXPECT_FALSE(volume->kind.empty());
    EXPECT_FALSE(volume->identity.empty());
    EXPECT_LE(volume->space.available, volume->space.free);
    EXPECT_GT(volume->space.free, 0u);
    EXPECT_TRUE(OnVolume(dir.path(), *volume));
    EXPECT_TRUE(OnVolume(volume->mountPoint, *volume));
    EXPECT_FALSE(OnVolume(dir.file("missing"), *volume));

    const auto missing = QueryVolume(dir.file("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().error, FileError::NotFound);
}

TEST(FreeSpaceFillFile, AnUnlinkedFillFileLeavesNoNameOnceClosedAndANamedOneStays) {
    TempDir dir;
    const std::uint8_t bytes[4096] = {1, 2, 3};
    {
        auto unlinked = FillFile::OpenUnlinked(dir.path(), "fill-one");
        ASSERT_TRUE(unlinked) << unlinked.failure().systemCode;
        const FillWrite wrote = unlinked->Write(bytes, sizeof bytes);
        EXPECT_EQ(wrote.bytes, sizeof bytes);
        EXPECT_EQ(wrote.end, FillEnd::Done);
        EXPECT_EQ(unlinked->Flush().end, FillEnd::Done);
        // Windows keeps the name until the file is closed; POSIX takes it away at once.
        EXPECT_EQ(HasName(dir.path(), "fill-one"), unlinked->Named());
    }
    EXPECT_EQ(EntriesIn(dir.path()), 0u);

    {
        auto named = FillFile::CreateNamed(dir.file("fill-two"));
        ASSERT_TRUE(named);
        EXPECT_EQ(named->Write(bytes, 100).bytes, 100u);
        EXPECT_FALSE(FillFile::CreateNamed(dir.file("fill-two")));
    }
    EXPECT_TRUE(HasName(dir.path(), "fill-two"));
    EXPECT_EQ(test::ReadFile(dir.file("fill-two")).size(), 100u);
}

TEST(FreeSpaceFillFile, AnUnnamedFillFileNeverHasAName) {
    TempDir dir;
    auto unnamed = FillFile::OpenUnnamed(dir.path());
#ifdef _WIN32
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(FillEndOf(unnamed.failure()), FillEnd::Unnamed);
#else
    if (!unnamed && FillEndOf(unnamed.failure()) == FillEnd::Unnamed)
        GTEST_SKIP() << "the temporary folder's file system makes no unnamed files";
    ASSERT_TRUE(unnamed) << unnamed.failure().systemCode;
    const std::uint8_t bytes[512] = {};
    EXPECT_EQ(unnamed->Write(bytes, sizeof bytes).bytes, sizeof bytes);
    EXPECT_EQ(unnamed->Flush().end, FillEnd::Done);
    EXPECT_FALSE(unnamed->Named());
    EXPECT_EQ(EntriesIn(dir.path()), 0u);
#endif
}

TEST(FreeSpaceFillFolder, TheFolderIsMadeTaggedAsACacheAndTakenAgain) {
    TempDir dir;
    const std::string folder = dir.file(FillFolderName());
    ASSERT_TRUE(MakeFillFolder(folder));
    EXPECT_TRUE(IsOwnFillFolder(folder));
    EXPECT_EQ(test::ReadFile(JoinPath(folder, "CACHEDIR.TAG")).rfind(kCacheTagSignature, 0), 0u);
    EXPECT_TRUE(MakeFillFolder(folder));
    EXPECT_FALSE(MakeFillFolder(dir.file("missing/below")));
}

#ifndef _WIN32
TEST(FreeSpaceFillFolder, ALinkOrAFolderOthersMayWriteIntoIsNotTaken) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("target").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    EXPECT_FALSE(MakeFillFolder(dir.file("link")));
    EXPECT_FALSE(IsOwnFillFolder(dir.file("link")));
    EXPECT_EQ(EntriesIn(dir.file("target")), 0u);

    ASSERT_EQ(::mkdir(dir.file("shared").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 0777), 0);
    EXPECT_FALSE(MakeFillFolder(dir.file("shared")));
    EXPECT_EQ(EntriesIn(dir.file("shared")), 0u);
}

TEST(FreeSpaceVolume, AMountedImageIsNamedByItsMountPointAndKindAndListedAsLocal) {
    test::LoopImage image("xfs", 300);
    BLANQ_MOUNTED_OR_SKIP(image);
    ASSERT_EQ(::mkdir(image.file("below").c_str(), 0700), 0);
    const auto volume = QueryVolume(image.file("below"));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->mountPoint, image.Root());
    EXPECT_EQ(volume->kind, "xfs");
    bool listed = false;
    for (const std::string& root : LocalVolumeRoots()) listed = listed || root == image.Root();
    EXPECT_TRUE(listed);
}

// Where the XDG rules look for the Trash of a file system, in their order.
struct TrashCase {
    const char* what;
    bool homeTrashHere;    // XDG_DATA_HOME lies on the image
    bool sharedTrash;      // $topdir/.Trash holds a folder for this user
    bool sharedSticky;     // … and has the sticky bit the rules ask for
    bool ownTrash;         // $topdir/.Trash-$uid
    const char* expected;  // below the image's root; empty: none
};

class FreeSpaceTrash : public testing::TestWithParam<TrashCase> {};

TEST_P(FreeSpaceTrash, TheTrashOfTheFileSystemIsFoundByTheXdgRules) {
    const TrashCase c = GetParam();
    test::LoopImage image("ext4", 64);
    BLANQ_MOUNTED_OR_SKIP(image);
    TempDir home;
    test::IsolatedHome isolated(home.path());
    const std::string uid = std::to_string(::getuid());
    const auto put = [&](const std::string& trash) {
        ASSERT_EQ(::system(("mkdir -p '" + trash + "/files' '" + trash + "/info'").c_str()), 0);
        test::WriteFile(trash + "/files/thrown-away", std::string(300 * 1024, 'x'));
    };
    if (c.homeTrashHere) {
        isolated.Set("XDG_DATA_HOME", image.file("data"));
        put(image.file("data/Trash"));
    }
    if (c.sharedTrash) {
        ASSERT_EQ(::mkdir(image.file(".Trash").c_str(), 0777), 0);
        ASSERT_EQ(::chmod(image.file(".Trash").c_str(), c.sharedSticky ? 01777 : 0777), 0);
        put(image.file(".Trash/" + uid));
    }
    if (c.ownTrash) put(image.file(".Trash-" + uid));

    const auto volume = QueryVolume(image.Root());
    ASSERT_TRUE(volume);
    const auto trash = TrashOfVolume(*volume);
    if (std::string(c.expected).empty()) {
        EXPECT_FALSE(trash) << trash->folder;
        return;
    }
    ASSERT_TRUE(trash);
    std::string expected = c.expected;
    if (const std::size_t at = expected.find("$uid"); at != std::string::npos) expected.replace(at, 4, uid);
    EXPECT_EQ(trash->folder, image.file(expected));
    EXPECT_GE(trash->bytes, 300u * 1024);
    EXPECT_LT(trash->bytes, 2u * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Places, FreeSpaceTrash,
                         testing::Values(TrashCase{"None", false, false, false, false, ""},
                                         TrashCase{"Own", false, false, false, true, ".Trash-$uid"},
                                         TrashCase{"SharedWithStickyBit", false, true, true, true, ".Trash/$uid"},
                                         TrashCase{"SharedWithoutStickyBit", false, true, false, true, ".Trash-$uid"},
                                         TrashCase{"HomeTrashOnThisFileSystem", true, false, false, true,
                                                   "data/Trash"}),
                         [](const auto& testCase) { return std::string(testCase.param.what); });
#endif

}  // namespace
}  // namespace blanq::platform
