// Mode 4, the deletion run's pass: pseudo-random bytes over the file's data ranges, and the notices where the content
// cannot be overwritten in place. The disks themselves are searched in DiskContent_test.cpp.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "support/LoopImage.h"
#include "support/Patience.h"
#endif

#include <chrono>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "core/U_Vidozad.h"
#include "platform/ContentPlacement.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::ListNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Bytes no pass writes by chance: every 4 KiB block of the file tells its own number.
std::string Marked(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i / 4096 + i) % 26);
    return content;
}

// Answers the placement question as the test says while it lives.
class PlacementAnswer {
public:
    explicit PlacementAnswer(platform::ContentPlacement answer) {
        platform::SetContentPlacementForTesting([answer](platform::NativeHandle) { return answer; });
    }
    ~PlacementAnswer() { platform::SetContentPlacementForTesting({}); }
    PlacementAnswer(const PlacementAnswer&) = delete;
    PlacementAnswer& operator=(const PlacementAnswer&) = delete;
};

TEST(RandomPass, OverwritesEveryByteWithBlocksThatNeverRepeat) {
    const PlacementAnswer inPlace({});  // wherever the temporary folder lies
    TempDir dir;
    const std::string path = dir.file("f");
    const std::size_t size = 9 * 1024 * 1024 + 123;  // more than two pieces, and a tail shorter than a block
    const std::string before = Marked(size);
    WriteFile(path, before);
    TVidozad engine;
    PassControl control;
    engine.Control = &control;
    WipeReason reason;
    engine.OverwriteRandom(path, reason);
    EXPECT_EQ(reason.contentKept, ContentKept::No);
    EXPECT_EQ(control.permille.load(), PassControl::kPassScale);

    const std::string after = ReadFile(path);
    ASSERT_EQ(after.size(), size);
    std::set<std::string> blocks;
    std::size_t sameBytes = 0;
    for (std::size_t i = 0; i < size; ++i) sameBytes += after[i] == before[i];
    for (std::size_t at = 0; at + 4096 <= size; at += 4096) blocks.insert(after.substr(at, 4096));
    EXPECT_EQ(blocks.size(), size / 4096) << "two 4 KiB blocks came out alike";
    // Random bytes meet the old ones at about one place in 256.
    EXPECT_LT(sameBytes, size / 128);

    // A second file gets other bytes.
    const std::string other = dir.file("g");
    WriteFile(other, before.substr(0, 4096));
    engine.OverwriteRandom(other, reason);
    EXPECT_NE(ReadFile(other), after.substr(0, 4096));
}

TEST(RandomPass, AStopRequestEndsThePassAndTheFileKeepsItsNameAndWhatWasNotReached) {
    const PlacementAnswer inPlace({});  // wherever the temporary folder lies
    TempDir dir;
    const std::string path = dir.file("big");
    const std::string content = Marked(8 * 1024 * 1024);
    WriteFile(path, content);
    TVidozad engine;
    engine.RandomRename = true;
    PassControl control;
    control.stop = true;  // asked before the first piece: nothing is written
    engine.Control = &control;
    WipeReason reason;
    EXPECT_FALSE(engine.WipeFile(path, TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::PassStopped);
    EXPECT_EQ(reason.contentKept, ContentKept::No);
    // Neither cut nor deleted, and back under its own name.
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"big"}));
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_NE(WipeReasonText(reason).find("覆盖被中断"), std::string::npos);

    // The pass alone stops too and leaves the content as it was.
    WipeReason alone;
    engine.OverwriteRandom(path, alone);
    EXPECT_EQ(alone.failure, WipeFailure::PassStopped);
    EXPECT_EQ(ReadFile(path), content);
}

TEST(RandomPass, AnEmptyFileIsDeletedWithoutAWrite) {
    const PlacementAnswer inPlace({});  // wherever the temporary folder lies
    TempDir dir;
    WriteFile(dir.file("empty"), "");
    TVidozad engine;
    WipeReason reason;
    EXPECT_TRUE(engine.WipeFile(dir.file("empty"), TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.contentKept, ContentKept::No);
    EXPECT_TRUE(ListNames(dir.path()).empty());
}

// Every answer of the placement question: no byte written, the file cut and deleted all the same, the notice.
TEST(RandomPass, ContentThatCannotBeOverwrittenInPlaceIsLeftToTheCutAndSaysWhy) {
    using platform::Placement;
    const struct {
        platform::ContentPlacement placement;
        ContentKept kept;
        const char* notice;
    } table[] = {
        {{Placement::CopyOnWrite, "btrfs"},
         ContentKept::CopyOnWrite,
         "内容未被覆盖: 文件位于写时复制文件系统 (btrfs) 上, 覆盖写入不会落在原来的数据块上, 只截断并删除了文件"},
        {{Placement::CopyOnWrite, "ReFS"},
         ContentKept::CopyOnWrite,
         "内容未被覆盖: 文件位于写时复制文件系统 (ReFS) 上, 覆盖写入不会落在原来的数据块上, 只截断并删除了文件"},
        {{Placement::LogStructured, "F2FS"},
         ContentKept::LogStructured,
         "内容未被覆盖: 文件位于日志结构文件系统 (F2FS) 上, 覆盖写入不会落在原来的数据块上, 只截断并删除了文件"},
        {{Placement::SharedBlocks, "xfs"},
         ContentKept::SharedBlocks,
         "内容未被覆盖: 文件的数据块与另一个文件或快照共用 (写时复制), 只截断并删除了文件"},
        {{Placement::Overlay, "overlay"},
         ContentKept::Overlay,
         "内容未被覆盖: 文件位于叠加文件系统 (overlay) 上, 无法判断下层是否保留内容"},
        {{Placement::DataJournal, "ext4"},
         ContentKept::DataJournal,
         "内容未被覆盖: 文件位于以 data=journal 挂载的 ext4 上, 日志中会留下内容的副本"},
        {{Placement::Remote, "nfs"},
         ContentKept::Remote,
         "内容未被覆盖: 文件位于网络或 FUSE 文件系统 (nfs) 上, 无法判断覆盖写入落在何处"},
        {{Placement::Compressed, "NTFS"},
         ContentKept::Compressed,
         "内容未被覆盖: 这是一个压缩文件, 覆盖写入不会落在原来的数据块上"},
        {{Placement::LogStructured, "UBIFS"},
         ContentKept::LogStructured,
         "内容未被覆盖: 文件位于日志结构文件系统 (UBIFS) 上, 覆盖写入不会落在原来的数据块上, 只截断并删除了文件"},
        {{Placement::InlineData, "ext4"},
         ContentKept::InlineData,
         "内容未被覆盖: 文件的内容以内联数据存放在文件系统 (ext4) 的元数据中, 覆盖写入不会落在原来的位置上, "
         "只截断并删除了文件"},
        {{Placement::InlineData, ""},
         ContentKept::InlineData,
         "内容未被覆盖: 文件的内容以内联数据存放在文件系统的元数据中, 覆盖写入不会落在原来的位置上, "
         "只截断并删除了文件"},
        {{Placement::JournaledFile, "ext4"},
         ContentKept::JournaledFile,
         "内容未被覆盖: 文件带有数据日志标志 (chattr +j), 其内容经过 ext4 的日志, 日志中会留下内容的副本"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.notice);
        const PlacementAnswer answer(row.placement);
        TempDir dir;
        const std::string path = dir.file("f");
        WriteFile(path, "content kept");
        TVidozad engine;
        WipeReason alone;
        engine.OverwriteRandom(path, alone);
        EXPECT_EQ(ReadFile(path), "content kept");
        EXPECT_EQ(alone.contentKept, row.kept);

        engine.RandomRename = true;
        WipeReason reason;
        EXPECT_TRUE(engine.WipeFile(path, TVidozad::kModeRandomPass, true, reason));
        EXPECT_TRUE(ListNames(dir.path()).empty());
        EXPECT_EQ(reason.contentKept, row.kept);
        EXPECT_EQ(reason.fileSystem, row.placement.fileSystem);
        EXPECT_EQ(WipeNoticeText(reason), row.notice);
        EXPECT_EQ(WipeSummaryText(reason, true), row.notice);
    }
}

TEST(RandomPass, ModesOneToThreeKeepTheirMeaningWhereverTheFileLies) {
    const PlacementAnswer answer({platform::Placement::CopyOnWrite, "btrfs"});
    TempDir dir;
    const std::string path = dir.file("f");
    WriteFile(path, "abc");
    TVidozad engine;
    engine.OverwriteOnce(path);
    const std::string once = ReadFile(path);
    EXPECT_EQ(once.size(), 3u);
    EXPECT_TRUE(once[0] == once[1] && once[1] == once[2]);
    WipeReason reason;
    EXPECT_TRUE(engine.WipeFile(path, TVidozad::kModeNoPass, true, reason));
    EXPECT_EQ(reason.contentKept, ContentKept::No);
}

#ifndef _WIN32
TEST(RandomPass, AHardLinkKeepsItsContentAndTheNoticeCountsTheNames) {
    TempDir dir;
    WriteFile(dir.file("listed"), "shared content");
    ASSERT_EQ(::link(dir.file("listed").c_str(), dir.file("other").c_str()), 0);
    ASSERT_EQ(::link(dir.file("listed").c_str(), dir.file("third").c_str()), 0);
    TVidozad engine;
    engine.RandomRename = true;
    WipeReason reason;
    EXPECT_TRUE(engine.WipeFile(dir.file("listed"), TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.contentKept, ContentKept::SharedByNames);
    EXPECT_EQ(reason.sharedNames, 3u);
    EXPECT_EQ(ReadFile(dir.file("other")), "shared content");
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"other", "third"}));
    EXPECT_EQ(WipeNoticeText(reason), "内容未被覆盖: 该内容由 3 个名称共用 (硬链接), 只删除了这一个名称");
}

TEST(RandomPass, ASymbolicLinkGoesAndItsTargetStays) {
    TempDir dir;
    WriteFile(dir.file("target"), "target content");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    TVidozad engine;
    engine.RandomRename = true;
    WipeReason reason;
    EXPECT_TRUE(engine.WipeFile(dir.file("link"), TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.contentKept, ContentKept::SymbolicLink);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"target"});
    EXPECT_EQ(ReadFile(dir.file("target")), "target content");
    EXPECT_EQ(WipeNoticeText(reason), "内容未被覆盖: 这是一个符号链接, 只删除链接本身, 其目标未被触及");
}

TEST(RandomPass, AFileAnotherProgramHoldsIsNeitherWrittenNorRenamed) {
    TempDir dir;
    const std::string path = dir.file("held");
    WriteFile(path, "held content");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    TVidozad engine;
    WipeReason reason;
    // Opened before its name is touched: it stays as it was, for a later run.
    EXPECT_FALSE(engine.WipeFile(path, TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::InUse);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"held"});
    std::string content(12, '\0');
    EXPECT_EQ(::pread(holder, content.data(), content.size(), 0), 12);
    EXPECT_EQ(content, "held content");
    ::close(holder);
}

// The pass at its edges runs on an ext4 image of its own, so what it meets is the same wherever the temporary folder
// lies (a copy-on-write folder would get no pass at all).

// The data ranges of a file as the system tells them, [start, end) each.
std::vector<std::pair<off_t, off_t>> DataMap(const std::string& path) {
    std::vector<std::pair<off_t, off_t>> map;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return map;
    for (off_t at = 0;;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        map.emplace_back(data, hole);
        at = hole;
    }
    ::close(fd);
    return map;
}

// A trace the raw image is searched for: every 64 bytes of a range hold it once.
std::string Trace(const std::string& tag) { return "BLANQ-PASS-" + tag + "-"; }

std::string Traced(const std::string& tag, std::size_t size) { return test::TracedContent(Trace(tag), size); }

// Holds every write to a mounted file system while it lives, as FIFREEZE does; the writes go on when it goes.
class Frozen {
public:
    explicit Frozen(const std::string& root) : fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        frozen_ = fd_ >= 0 && ::ioctl(fd_, FIFREEZE, 0) == 0;
    }
    ~Frozen() { Thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
    bool Holds() const { return frozen_; }
    void Thaw() {
        if (frozen_) ::ioctl(fd_, FITHAW, 0);
        frozen_ = false;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool frozen_ = false;
};

// True once the thread waits inside a pwrite in the kernel: the piece it writes is in hand, and held.
bool WaitsInAWrite(pid_t thread) {
    const std::string task = "/proc/self/task/" + std::to_string(thread);
    std::ifstream syscallFile(task + "/syscall");
    long number = -1;
    if (!(syscallFile >> number) || number != SYS_pwrite64) return false;
    std::ifstream statFile(task + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'D';
}

// Several data ranges, one of them longer than a piece, a hole before the first, and the file ends in a hole: the
// pass writes every range to its last byte, and no hole gets a block.
TEST(RandomPass, EveryDataRangeIsWrittenAndEveryHoleStaysAHole) {
    test::LoopImage image("ext4", 64);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::string path = image.file("ranges");
    const struct {
        const char* tag;
        off_t offset;
        std::size_t size;
    } ranges[] = {
        {"first", 256 << 10, (1 << 20) + 100},                         // after a hole, ends inside a block
        {"second", 5 << 20, 3 * 4096 + 1},                             // a short one
        {"third", 9 << 20, TVidozad::kFillChunkSize + (1 << 20) + 7},  // two pieces
    };
    const off_t length = 20 << 20;  // a hole after the last range
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        for (const auto& r : ranges) {
            const std::string content = Traced(r.tag, r.size);
            ASSERT_EQ(::pwrite(fd, content.data(), content.size(), r.offset), static_cast<ssize_t>(r.size));
        }
        ASSERT_EQ(::ftruncate(fd, length), 0);
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    const auto before = DataMap(path);
    ASSERT_EQ(before.size(), std::size(ranges));
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);

    TVidozad engine;
    WipeReason reason;
    engine.OverwriteRandom(path, reason);
    EXPECT_EQ(reason.contentKept, ContentKept::No) << WipeNoticeText(reason);

    EXPECT_EQ(DataMap(path), before);
    struct stat is {};
    ASSERT_EQ(::stat(path.c_str(), &is), 0);
    EXPECT_EQ(is.st_size, length);
    EXPECT_LE(is.st_blocks, was.st_blocks);
    const std::string after = ReadFile(path);
    ASSERT_EQ(after.size(), static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto start = static_cast<std::size_t>(before[i].first);
        const auto end = static_cast<std::size_t>(before[i].second);
        const auto holeEnd = i + 1 < before.size() ? static_cast<std::size_t>(before[i + 1].first) : after.size();
        EXPECT_EQ(after.find_first_not_of('\0', end), holeEnd < after.size() ? holeEnd : std::string::npos)
            << "the hole after range " << i << " holds data";
        // The range's last bytes are the pass's too.
        EXPECT_NE(after.substr(end - 64, 64), std::string(64, '\0')) << "range " << i;
        EXPECT_EQ(after.substr(start, end - start).find(Trace(ranges[i].tag)), std::string::npos) << "range " << i;
    }
    EXPECT_EQ(after.find_first_not_of('\0'), static_cast<std::size_t>(before[0].first));
    ASSERT_TRUE(image.Unmount());
    for (const auto& r : ranges) EXPECT_EQ(image.Count(Trace(r.tag)), 0u) << r.tag << " is still on the disk";
}

// The stop comes while the pass writes its first piece of several: that piece is finished, no later one begins,
// and the pass says it was stopped. The image is frozen so the piece in hand waits until the stop is asked.
TEST(RandomPass, AStopInTheMiddleOfThePassEndsItAfterThePieceInHand) {
    test::LoopImage image("ext4", 64);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::string path = image.file("pieces");
    const std::size_t size = 4 * TVidozad::kFillChunkSize + 123;  // five pieces, the last a short one
    const std::string content = Marked(size);
    WriteFile(path, content);
    Frozen frozen(image.Root());
    if (!frozen.Holds()) GTEST_SKIP() << "this system cannot freeze a file system";

    TVidozad engine;
    PassControl control;
    engine.Control = &control;
    WipeReason reason;
    std::atomic<pid_t> writer{0};
    std::thread pass([&] {
        writer = static_cast<pid_t>(::syscall(SYS_gettid));
        engine.OverwriteRandom(path, reason);
    });
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while ((writer == 0 || !WaitsInAWrite(writer)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool held = writer != 0 && WaitsInAWrite(writer);
    control.stop = true;
    frozen.Thaw();
    pass.join();
    ASSERT_TRUE(held) << "the pass never began its first piece";

    EXPECT_EQ(reason.failure, WipeFailure::PassStopped);
    // One piece of five.
    EXPECT_GT(control.permille.load(), 0u);
    EXPECT_LT(control.permille.load(), PassControl::kPassScale / 4);
    const std::string after = ReadFile(path);
    ASSERT_EQ(after.size(), size);
    const std::size_t piece = TVidozad::kFillChunkSize;
    std::size_t sameBytes = 0;
    for (std::size_t i = 0; i < piece; ++i) sameBytes += after[i] == content[i];
    EXPECT_LT(sameBytes, piece / 128) << "the piece in hand was not written";
    EXPECT_TRUE(after.compare(piece, std::string::npos, content, piece, std::string::npos) == 0)
        << "a piece after the stop was written";
}

// Another program that appends to the file while the pass runs (the pass's lock is advisory to a writer that does
// not ask for it) moves its end: what lies past the old end was never overwritten, so the pass has failed, and the
// file stays, under its random name, for the row to say so.
TEST(RandomPass, ALengthChangedDuringThePassFailsIt) {
    test::LoopImage image("ext4", 192);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::string folder = image.file("d");
    ASSERT_TRUE(test::MakeFolder(folder));
    const std::string path = folder + "/growing";
    WriteFile(path, Marked(128 * 1024 * 1024));
    TVidozad engine;
    engine.RandomRename = true;
    PassControl control;
    engine.Control = &control;
    std::thread writer([&] {
        // Once the pass has written its first piece, under whichever name the file has now.
        const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
        while (control.permille.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto names = ListNames(folder);
        ASSERT_EQ(names.size(), 1u);
        const int fd = ::open((folder + "/" + names[0]).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "more", 4), 4);
        ::close(fd);
    });
    WipeReason reason;
    EXPECT_THROW(engine.WipeFile(path, TVidozad::kModeRandomPass, true, reason), std::system_error);
    writer.join();
    EXPECT_EQ(reason.failure, WipeFailure::LengthChanged);
    EXPECT_EQ(WipeReasonText(reason), "原因: 覆盖期间文件长度被改变, 覆盖失败");
    const auto names = ListNames(folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), std::size_t(TVidozad::kRandomNameLength));
    EXPECT_EQ(reason.leftUnder, folder + "/" + names[0]);
    EXPECT_EQ(ReadFile(folder + "/" + names[0]).size(), 128u * 1024 * 1024 + 4);
}

// The holes of a sparse file are not written: the pass writes the data ranges alone.
TEST(RandomPass, TheHolesOfASparseFileStayHoles) {
    const PlacementAnswer inPlace({});  // wherever the temporary folder lies
    TempDir dir;
    const std::string path = dir.file("sparse");
    const std::string head = Marked(1 << 20);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 1LL << 32), static_cast<ssize_t>(head.size()));
        ::fsync(fd);
        ::close(fd);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    if (before.st_blocks * 512 > (64LL << 20)) GTEST_SKIP() << "this file system keeps no holes";
    TVidozad engine;
    WipeReason reason;
    engine.OverwriteRandom(path, reason);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_LE(after.st_blocks, before.st_blocks + 64);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string start(head.size(), '\0'), middle(4096, '\1'), end(head.size(), '\0');
    EXPECT_EQ(::pread(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
    EXPECT_EQ(::pread(fd, middle.data(), middle.size(), 1LL << 31), 4096);
    EXPECT_EQ(::pread(fd, end.data(), end.size(), 1LL << 32), static_cast<ssize_t>(end.size()));
    ::close(fd);
    EXPECT_NE(start, head);
    EXPECT_NE(end, head);
    EXPECT_EQ(middle, std::string(4096, '\0'));
}
#else
// Names of the device space open disks, not files: the engine refuses them before it asks anything of them.
TEST(RandomPass, DeviceNamesAreRefused) {
    for (const char* name : {"\\\\.\\PhysicalDrive0", "\\\\.\\C:", "//./PhysicalDrive0",
                             "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x", "\\\\?\\globalroot\\device\\null"}) {
        SCOPED_TRACE(name);
        TVidozad engine;
        engine.RandomRename = true;
        WipeReason reason;
        EXPECT_FALSE(engine.WipeFile(name, TVidozad::kModeRandomPass, true, reason));
        EXPECT_EQ(reason.failure, WipeFailure::NotRegularFile);
    }
}
#endif

TEST(WipeSummaryText, TheFailureTheNameLeftAndTheNoticeInLines) {
    WipeReason reason;
    reason.failure = WipeFailure::FolderDenied;
    reason.contentGone = true;
    reason.leftUnder = "/data/ABCDEFGHIJKLMNOPQRST";
    const std::string denied = WipeReasonText({WipeFailure::FolderDenied, 0});
    EXPECT_EQ(WipeSummaryText(reason, false),
              denied + "\n内容已被清除, 但名称仍在\n文件留在随机名称下: /data/ABCDEFGHIJKLMNOPQRST");
    WipeReason failedPass;
    failedPass.failure = WipeFailure::LengthChanged;
    failedPass.leftUnder = "/data/ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(WipeSummaryText(failedPass, false),
              "原因: 覆盖期间文件长度被改变, 覆盖失败\n文件留在随机名称下: /data/ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(WipeSummaryText({}, true), "");
    // Reported deleted while the name still names a file.
    EXPECT_EQ(WipeSummaryText({}, false), "原因: 删除后该名称仍指向一个文件");
}

}  // namespace
}  // namespace blanq
