// What the deletion run's wipe leaves on a real disk: small images of ext4, xfs and btrfs, loop-mounted, written,
// wiped as the worker wipes (random rename, mode 4, truncation), unmounted and searched raw for the files' bytes.
// Where the content cannot be overwritten in place, the notice is checked instead.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/U_Vidozad.h"
#include "support/LoopImage.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::LoopImage;
using test::ReadFile;
using test::TempDir;
using test::WriteDurably;
using test::WriteFile;

// A trace no file system writes by itself: every 64 bytes of a file hold it once.
std::string Trace(const std::string& tag) { return "BLANQ-TRACE-" + tag + "-"; }

std::string Traced(const std::string& tag, std::size_t size) { return test::TracedContent(Trace(tag), size); }

// As the worker of a deletion run calls the engine.
bool WipeAsTheRunDoes(const std::string& path, WipeReason& reason) {
    TVidozad engine;
    engine.RandomRename = true;
    return engine.WipeFile(path, TVidozad::kModeRandomPass, true, reason);
}

struct Sized {
    const char* tag;
    std::size_t size;
};
constexpr Sized kFiles[] = {{"small", 4096}, {"medium", 256 * 1024}, {"large", 8 * 1024 * 1024}};

class ContentGone : public testing::TestWithParam<const char*> {};

TEST_P(ContentGone, TheRawImageHoldsNoneOfTheWipedFiles) {
    const std::string kind = GetParam();
    LoopImage image(kind, kind == "xfs" ? 300 : 64);
    BLANQ_MOUNTED_OR_SKIP(image);
    for (const Sized& f : kFiles) WriteDurably(image.file(f.tag), Traced(kind + f.tag, f.size));
    // Cut and deleted without a pass, as before mode 4: the disk keeps it, so the search can tell.
    WriteDurably(image.file("control"), Traced(kind + "control", 64 * 1024));
    // The search sees what is there: every trace stands in the image before the wipe.
    ASSERT_TRUE(image.Unmount());
    for (const Sized& f : kFiles) ASSERT_GE(image.Count(Trace(kind + f.tag)), f.size / 64) << f.tag;
    ASSERT_TRUE(image.Mount());

    TVidozad noPass;
    EXPECT_TRUE(noPass.WipeFile(image.file("control"), TVidozad::kModeNoPass, true));
    for (const Sized& f : kFiles) {
        WipeReason reason;
        EXPECT_TRUE(WipeAsTheRunDoes(image.file(f.tag), reason)) << f.tag;
        EXPECT_EQ(reason.contentKept, ContentKept::No) << f.tag << ": " << WipeNoticeText(reason);
    }
    ASSERT_TRUE(image.Unmount());
    for (const Sized& f : kFiles) EXPECT_EQ(image.Count(Trace(kind + f.tag)), 0u) << f.tag << " is still on the disk";
    EXPECT_GT(image.Count(Trace(kind + "control")), 0u) << "the search cannot see what a cut leaves";
}

INSTANTIATE_TEST_SUITE_P(Images, ContentGone, testing::Values("ext4", "xfs"));

// A file of 1 GiB that holds 2 MiB of data on an image of 64 MiB: the pass writes the data, the holes stay holes,
// and the image is never full.
TEST(SparseFile, IsDestroyedWithoutFillingTheImage) {
    LoopImage image("ext4", 64);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::string path = image.file("sparse");
    const std::string data = Traced("sparse", 1 << 20);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
        ASSERT_EQ(::pwrite(fd, data.data(), data.size(), (1LL << 30) - (1 << 20)), static_cast<ssize_t>(data.size()));
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    struct statvfs before {};
    ASSERT_EQ(::statvfs(image.Root().c_str(), &before), 0);
    WipeReason reason;
    EXPECT_TRUE(WipeAsTheRunDoes(path, reason));
    EXPECT_EQ(reason.failure, WipeFailure::None);
    EXPECT_EQ(reason.contentKept, ContentKept::No);
    struct statvfs after {};
    ASSERT_EQ(::statvfs(image.Root().c_str(), &after), 0);
    EXPECT_GE(after.f_bfree, before.f_bfree);
    ASSERT_TRUE(image.Unmount());
    EXPECT_EQ(image.Count(Trace("sparse")), 0u);
}

// A file system that writes changed blocks elsewhere: no pass, the file still goes, the notice says why.
TEST(Notices, ABtrfsFileIsCutAndDeletedWithTheCopyOnWriteNotice) {
    LoopImage image("btrfs", 128);
    BLANQ_MOUNTED_OR_SKIP(image);
    WriteDurably(image.file("cow"), Traced("cow", 64 * 1024));
    WipeReason reason;
    EXPECT_TRUE(WipeAsTheRunDoes(image.file("cow"), reason));
    EXPECT_EQ(reason.contentKept, ContentKept::CopyOnWrite);
    EXPECT_EQ(reason.fileSystem, "btrfs");
    EXPECT_NE(WipeNoticeText(reason).find("写时复制"), std::string::npos);
    EXPECT_FALSE(test::Exists(image.file("cow")));
}

// A btrfs file marked no-copy-on-write is written in place: it gets its pass and no notice, and its bytes go.
TEST(Notices, ABtrfsFileWithoutCopyOnWriteIsOverwrittenInPlace) {
    LoopImage image("btrfs", 128);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::string path = image.file("nocow");
    {
        // The mark holds only while the file is empty.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        int flags = 0;
        ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
        flags |= FS_NOCOW_FL;
        ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        ::close(fd);
    }
    WriteDurably(path, Traced("nocow", 256 * 1024));
    ASSERT_TRUE(image.Unmount());
    ASSERT_GT(image.Count(Trace("nocow")), 0u);
    ASSERT_TRUE(image.Mount());
    WipeReason reason;
    EXPECT_TRUE(WipeAsTheRunDoes(path, reason));
    EXPECT_EQ(reason.contentKept, ContentKept::No) << WipeNoticeText(reason);
    ASSERT_TRUE(image.Unmount());
    EXPECT_EQ(image.Count(Trace("nocow")), 0u);
}

// A reflinked copy shares its blocks with the original: overwriting it would only give it blocks of its own.
TEST(Notices, AReflinkedCopyOnXfsKeepsTheSharedBlocksAndSaysSo) {
    LoopImage image("xfs", 300);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::string content = Traced("reflink", 256 * 1024);
    WriteDurably(image.file("original"), content);
    if (!test::RunQuietly({"cp", "--reflink=always", image.file("original"), image.file("copy")}))
        GTEST_SKIP() << "this xfs makes no reflinked copies";
    WipeReason reason;
    EXPECT_TRUE(WipeAsTheRunDoes(image.file("copy"), reason));
    EXPECT_EQ(reason.contentKept, ContentKept::SharedBlocks);
    EXPECT_EQ(WipeNoticeText(reason),
              "内容未被覆盖: 文件的数据块与另一个文件或快照共用 (写时复制), 只截断并删除了文件");
    EXPECT_EQ(ReadFile(image.file("original")), content);
}

TEST(Notices, Ext4WithDataJournalSaysTheJournalKeepsCopies) {
    LoopImage image("ext4", 64, "data=journal");
    BLANQ_MOUNTED_OR_SKIP(image);
    WriteDurably(image.file("journaled"), Traced("journaled", 16 * 1024));
    WipeReason reason;
    EXPECT_TRUE(WipeAsTheRunDoes(image.file("journaled"), reason));
    EXPECT_EQ(reason.contentKept, ContentKept::DataJournal);
    EXPECT_FALSE(test::Exists(image.file("journaled")));
}

// An overlay's lower layer cannot be seen from inside: any file there gets the notice, the lower file stays.
TEST(Notices, AFileOnAnOverlayIsDeletedWithTheOverlayNotice) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an overlay needs root";
    TempDir dir;
    for (const char* folder : {"lower", "upper", "work", "merged"}) ASSERT_TRUE(test::MakeFolder(dir.file(folder)));
    WriteFile(dir.file("lower/f"), "lower content");
    const std::string options =
        "lowerdir=" + dir.file("lower") + ",upperdir=" + dir.file("upper") + ",workdir=" + dir.file("work");
    if (::mount("overlay", dir.file("merged").c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount an overlay here: " << std::strerror(errno);
    WipeReason reason;
    const bool wiped = WipeAsTheRunDoes(dir.file("merged/f"), reason);
    const bool goneInside = !test::Exists(dir.file("merged/f"));
    ::umount2(dir.file("merged").c_str(), MNT_DETACH);
    EXPECT_TRUE(wiped);
    EXPECT_TRUE(goneInside);
    EXPECT_EQ(reason.contentKept, ContentKept::Overlay);
    EXPECT_EQ(ReadFile(dir.file("lower/f")), "lower content");
}

// The lasting cases where a write would not reach the content, each on an image of its own as a user meets it: no
// byte written, the name gone, the notice saying why, and the raw image still holding the content, as the notice
// says. Beside them, files on images alike that the pass does reach leave nothing.
struct Lasting {
    const char* what;
    const char* tag;
    const char* kind;
    std::string mountOptions;
    std::vector<std::string> makeOptions;
    std::vector<std::string> tuneOptions;  // tune2fs on the unmounted image, before the file is written
    bool noCowFolder;                      // the file lies in a folder marked no-copy-on-write
    bool journalFlag;                      // the file's own j flag, set on the unmounted image
    std::size_t size;
    ContentKept kept;
    const char* fileSystem;
};

void PrintTo(const Lasting& c, std::ostream* out) { *out << c.what; }

class LastingCase : public testing::TestWithParam<Lasting> {};

TEST_P(LastingCase, IsNamedAndTheRawImageShowsWhy) {
    const Lasting& c = GetParam();
    LoopImage image(c.kind, std::string(c.kind) == "btrfs" ? 128 : 64, c.mountOptions, c.makeOptions);
    BLANQ_MOUNTED_OR_SKIP(image);
    if (!c.tuneOptions.empty()) {
        ASSERT_TRUE(image.Unmount());
        std::vector<std::string> tune{"tune2fs"};
        tune.insert(tune.end(), c.tuneOptions.begin(), c.tuneOptions.end());
        tune.push_back(image.Image());
        if (!test::RunQuietly(tune)) GTEST_SKIP() << "tune2fs cannot change this image";
        ASSERT_TRUE(image.Mount());
    }
    std::string folder = image.Root();
    if (c.noCowFolder) {
        folder = image.file("nocow");
        ASSERT_TRUE(test::MakeFolder(folder));
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int flags = 0;
        ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
        flags |= FS_NOCOW_FL;
        ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        ::close(fd);
    }
    const std::string path = folder + "/f";
    WriteDurably(path, Traced(c.tag, c.size));
    ASSERT_TRUE(image.Unmount());
    // Set where it was written: the kernel lets only a holder of CAP_SYS_RESOURCE set it on a mounted file.
    if (c.journalFlag && !test::RunQuietly({"debugfs", "-w", "-R", "set_inode_field /f flags 0x84000", image.Image()}))
        GTEST_SKIP() << "debugfs cannot set the file's flags here";
    ASSERT_GT(image.Count(Trace(c.tag)), 0u) << "the search cannot see the file";
    ASSERT_TRUE(image.Mount());

    WipeReason reason;
    EXPECT_TRUE(WipeAsTheRunDoes(path, reason));
    EXPECT_EQ(reason.contentKept, c.kept) << WipeNoticeText(reason);
    EXPECT_EQ(reason.fileSystem, c.fileSystem);
    EXPECT_EQ(WipeNoticeText(reason).empty(), c.kept == ContentKept::No);
    EXPECT_FALSE(test::Exists(path));
    ASSERT_TRUE(image.Unmount());
    if (c.kept == ContentKept::No)
        EXPECT_EQ(image.Count(Trace(c.tag)), 0u) << "overwritten with no notice, yet still on the disk";
    else
        EXPECT_GT(image.Count(Trace(c.tag)), 0u) << "the notice says the content stays";
}

INSTANTIATE_TEST_SUITE_P(
    Images, LastingCase,
    testing::Values(Lasting{"a small file on ext4 with inline_data",
                            "inline4",
                            "ext4",
                            "",
                            {"-O", "inline_data"},
                            {},
                            false,
                            false,
                            48,
                            ContentKept::InlineData,
                            "ext4"},
                    Lasting{"a file too large to lie inline",
                            "outline4",
                            "ext4",
                            "",
                            {"-O", "inline_data"},
                            {},
                            false,
                            false,
                            64 * 1024,
                            ContentKept::No,
                            ""},
                    Lasting{"a small file in a no-copy-on-write folder on btrfs",
                            "inlinebtrfs",
                            "btrfs",
                            "",
                            {},
                            {},
                            true,
                            false,
                            200,
                            ContentKept::InlineData,
                            "btrfs"},
                    Lasting{"data=journal as the super block's default, which the mount line does not show",
                            "superjournal",
                            "ext4",
                            "",
                            {},
                            {"-o", "journal_data"},
                            false,
                            false,
                            16 * 1024,
                            ContentKept::DataJournal,
                            "ext4"},
                    Lasting{"a file with the j flag on a mount without delayed allocation",
                            "jflag",
                            "ext4",
                            "nodelalloc",
                            {},
                            {},
                            false,
                            true,
                            16 * 1024,
                            ContentKept::JournaledFile,
                            "ext4"},
                    Lasting{"a file with the j flag where delayed allocation makes the kernel ignore it",
                            "jdelalloc",
                            "ext4",
                            "",
                            {},
                            {},
                            false,
                            true,
                            16 * 1024,
                            ContentKept::No,
                            ""}),
    [](const testing::TestParamInfo<Lasting>& row) { return std::string(row.param.tag); });

}  // namespace
}  // namespace blanq
