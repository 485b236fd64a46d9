// The free-space fill on real disks: loop-mounted images of ext4, xfs, btrfs and FAT32 in which files were written and
// deleted with unlink, as rm deletes them; after the fill the raw image is searched for their bytes, beside what
// sfill leaves on a twin image. Also a stop, a process killed in the middle, the largest file size of a file system,
// a user who may not write the administrator's blocks, and the scan for what a power loss left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/FreeSpaceWipe.h"
#include "platform/FreeSpace.h"
#include "support/DieWithTest.h"
#include "support/LoopImage.h"
#include "support/OrdinaryUser.h"
#include "support/Patience.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::LoopImage;
using test::WriteDurably;

constexpr std::uint64_t kMiB = 1u << 20;

// A trace no file system writes by itself: every 64 bytes of a marker file hold it once.
std::string Trace(const std::string& kind) { return "BLANQ-DELETED-" + kind + "-"; }
// The same for the small marker files, whose content btrfs keeps inline in its metadata.
std::string InlineTrace(const std::string& kind) { return "BLANQ-INLINE-" + kind + "-"; }

void SyncFileSystem(const std::string& root) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::syncfs(fd);
    ::close(fd);
}

// Marker files of different sizes, on the disk, then deleted as rm deletes them: their blocks are free space that
// still holds their bytes. The small ones lie inside btrfs's metadata (inline), the others in data blocks.
void PlantDeletedMarkers(const LoopImage& image, const std::string& kind) {
    std::vector<std::size_t> sizes{64 * 1024u, 1024 * 1024u, 16 * 1024 * 1024u};
    sizes.insert(sizes.end(), 32, 1536);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::size_t size = sizes[i];
        const std::string content = test::TracedContent(size < 4096 ? InlineTrace(kind) : Trace(kind), size);
        const std::string path = image.file("marker-" + std::to_string(i));
        WriteDurably(path, content);
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    SyncFileSystem(image.Root());
}

std::set<std::string> NamesBelow(const std::string& folder) {
    std::set<std::string> names;
    const std::vector<std::string> found = platform::ListDirectory(folder).value_or({});
    for (const std::string& name : found)
        if (name != "." && name != "..") names.insert(name);
    return names;
}

std::uint64_t FreeBytes(const std::string& root) {
    struct statvfs fs {};
    if (::statvfs(root.c_str(), &fs) != 0) return 0;
    return static_cast<std::uint64_t>(fs.f_bfree) * fs.f_frsize;
}

// What the disk gives back after a fill, once it has written its frees out: all but a little (btrfs keeps some for
// the metadata the fill's files needed).
void ExpectFreeSpaceBack(const std::string& root, std::uint64_t before) {
    SyncFileSystem(root);
    const std::uint64_t slack = std::max<std::uint64_t>(before / 50, 4 * kMiB);
    EXPECT_GE(FreeBytes(root) + slack, before) << "free before " << before << ", after " << FreeBytes(root);
}

FreeSpaceSurvey Survey(const std::string& folder) {
    int code = -1;
    const auto survey = SurveyFreeSpace(folder, code);
    EXPECT_TRUE(survey.has_value()) << "code " << code;
    return survey.value_or(FreeSpaceSurvey{});
}

bool SfillInstalled() { return ::access("/usr/bin/sfill", X_OK) == 0; }

// sfill's own fill of the same free space, one random pass (-l -l), on an image made as the other was.
std::size_t LeftBySfill(const std::string& kind) {
    LoopImage twin(kind, 320);
    if (!twin.Mounted()) return 0;
    PlantDeletedMarkers(twin, kind);
    test::RunQuietly({"sfill", "-f", "-l", "-l", twin.Root()});
    twin.Unmount();
    return twin.Count(Trace(kind)) + twin.Count(InlineTrace(kind));
}

class FreeSpaceOnDisk : public testing::TestWithParam<const char*> {};

TEST_P(FreeSpaceOnDisk, TheDeletedFilesAreOverwrittenAndTheFillLeavesNothing) {
    const std::string kind = GetParam();
    LoopImage image(kind, 320);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::set<std::string> names = NamesBelow(image.Root());
    PlantDeletedMarkers(image, kind);
    ASSERT_TRUE(image.Unmount());
    const std::size_t inlineBefore = image.Count(InlineTrace(kind));
    ASSERT_GT(inlineBefore, 0u);
    ASSERT_TRUE(image.Mount());
    const std::uint64_t freeBefore = FreeBytes(image.Root());

    const FreeSpaceSurvey survey = Survey(image.Root());
    EXPECT_EQ(survey.mountPoint, image.Root());
    EXPECT_EQ(survey.fileSystem, kind);
    EXPECT_GT(survey.freeBytes, 200 * kMiB);
    // ext4 keeps 5 % of its blocks for the administrator, xfs none; btrfs counts its metadata space here.
    if (kind == "ext4") {
        EXPECT_GT(survey.withheldBytes, 10 * kMiB);
    }
    if (kind == "xfs") {
        EXPECT_LT(survey.withheldBytes, 4 * kMiB);
    }

    FreeSpaceControl control;
    const FreeSpaceOutcome outcome = WipeFreeSpace(survey, control);
    SCOPED_TRACE(testing::Message() << "free " << survey.freeBytes << ", withheld " << survey.withheldBytes
                                    << "; written " << outcome.written << ", left out " << outcome.leftOut << ", "
                                    << outcome.smallFiles << " small files");
    EXPECT_EQ(outcome.end, FreeSpaceOutcome::End::Filled) << "code " << outcome.systemCode;
    EXPECT_GE(outcome.written, survey.freeBytes / 10 * 9);
    EXPECT_EQ(outcome.written, control.written.load());
    EXPECT_EQ(outcome.smallFiles, control.smallFiles.load());
    EXPECT_FALSE(outcome.freeSpaceChanged);
    EXPECT_FALSE(outcome.leftovers) << outcome.leftoverFolder;
    // A full btrfs still has room in its metadata for small content; the deletes afterwards must get through.
    if (kind == "btrfs") {
        EXPECT_GT(outcome.smallFiles, 0u);
    }
    EXPECT_EQ(NamesBelow(image.Root()), names);
    ExpectFreeSpaceBack(image.Root(), freeBefore);

    ASSERT_TRUE(image.Unmount());
    const std::size_t left = image.Count(Trace(kind));
    const std::size_t inlineLeft = image.Count(InlineTrace(kind));
    if (kind == "btrfs") {
        EXPECT_EQ(left, 0u);
        // The small files' old copies lie in btrfs's metadata, of which it keeps a reserve no file reaches; the
        // attributes of the fill take all the rest.
        EXPECT_LE(inlineLeft, inlineBefore / 2) << "of " << inlineBefore;
    } else {
        if (!SfillInstalled())
            GTEST_SKIP() << "sfill is not installed (scripts/setup installs secure-delete); left " << left + inlineLeft;
        // What stays free at the end is what no write may take: ext4's reserved clusters, xfs's reserves. The fill
        // makes that space its own before it deletes: the deleted files' blocks are all written, and of the small
        // ones no more stays than sfill leaves.
        const std::size_t bySfill = LeftBySfill(kind);
        EXPECT_EQ(left, 0u) << "sfill -l -l left " << bySfill;
        EXPECT_LE(left + inlineLeft, bySfill)
            << "sfill -l -l left " << bySfill << "; the fill " << left << " + " << inlineLeft;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FreeSpaceOnDisk, testing::Values("ext4", "xfs", "btrfs"),
                         [](const auto& testCase) { return std::string(testCase.param); });

TEST(FreeSpaceStop, AStopBetweenPiecesEndsTheFillAndDeletesWhatItWrote) {
    // Large enough that a stop the stopper's thread sends late on a busy machine still comes long before the half:
    // a fresh image fills at the disk's pace, a gigabyte a second here.
    LoopImage image("ext4", 1024);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::set<std::string> names = NamesBelow(image.Root());
    const std::uint64_t freeBefore = FreeBytes(image.Root());
    const FreeSpaceSurvey survey = Survey(image.Root());

    FreeSpaceControl control;
    std::thread stopper([&control] {
        const auto give_up = std::chrono::steady_clock::now() + test::kPatience;
        while (control.written.load() < 32 * kMiB && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        control.stop = true;
    });
    const FreeSpaceOutcome outcome = WipeFreeSpace(survey, control);
    stopper.join();
    EXPECT_EQ(outcome.end, FreeSpaceOutcome::End::Stopped);
    EXPECT_GE(outcome.written, 32 * kMiB);
    EXPECT_LT(outcome.written, survey.freeBytes / 2);
    EXPECT_FALSE(outcome.leftovers);
    EXPECT_EQ(NamesBelow(image.Root()), names);
    ExpectFreeSpaceBack(image.Root(), freeBefore);
}

TEST(FreeSpaceChange, SpaceAnotherProgramFreesDuringTheFillIsSaid) {
    LoopImage image("ext4", 320);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::string other = image.file("another-programs-file");
    WriteDurably(other, std::string(120 * kMiB, 'o'));
    const FreeSpaceSurvey survey = Survey(image.Root());

    FreeSpaceControl control;
    std::thread otherProgram([&control, &other] {
        const auto give_up = std::chrono::steady_clock::now() + test::kPatience;
        while (control.written.load() == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::unlink(other.c_str());
    });
    const FreeSpaceOutcome outcome = WipeFreeSpace(survey, control);
    otherProgram.join();
    EXPECT_EQ(outcome.end, FreeSpaceOutcome::End::Filled);
    EXPECT_GT(outcome.written, survey.freeBytes + 100 * kMiB);
    EXPECT_TRUE(outcome.freeSpaceChanged);
}

// A child process that fills the image's free space; its outcome comes back through a pipe.
struct FillingChild {
    pid_t pid = -1;
    int outcome = -1;
};

FillingChild StartFilling(const std::string& folder, rlim_t largestFile = RLIM_INFINITY) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        test::DieWithParent(parent);
        ::close(pipeEnds[0]);
        if (largestFile != RLIM_INFINITY) {
            // The largest file a resource limit allows reads as FAT32's 4 GiB: EFBIG, once the signal is ignored.
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit { largestFile, largestFile };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        int code = 0;
        const auto survey = SurveyFreeSpace(folder, code);
        FreeSpaceOutcome outcome;
        if (survey) {
            FreeSpaceControl control;
            outcome = WipeFreeSpace(*survey, control);
        }
        const std::uint64_t report[] = {static_cast<std::uint64_t>(outcome.end), outcome.written,
                                        survey ? survey->freeBytes : 0, outcome.leftovers ? 1u : 0u,
                                        outcome.smallFiles};
        const ssize_t wrote = ::write(pipeEnds[1], report, sizeof report);
        ::_exit(wrote == static_cast<ssize_t>(sizeof report) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

// Ends the child however the test ends.
class ChildReaper {
public:
    explicit ChildReaper(FillingChild& child) : child_(child) {}
    ~ChildReaper() {
        if (child_.pid > 0) {
            ::kill(child_.pid, SIGKILL);
            Wait();
        }
        if (child_.outcome >= 0) ::close(child_.outcome);
    }
    int Wait() {
        int status = 0;
        while (child_.pid > 0 && ::waitpid(child_.pid, &status, 0) < 0 && errno == EINTR) {
        }
        child_.pid = -1;
        return status;
    }

private:
    FillingChild& child_;
};

bool Exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG | WNOWAIT) == pid;
}

bool HoldsFillName(const std::string& folder) {
    for (const std::string& name : NamesBelow(folder))
        if (name.rfind("fill-", 0) == 0) return true;
    return false;
}

// When the child is killed: while its unnamed large files grow, or once a named fill file stands.
enum class KillWhile { LargeFiles, NamedFile };

struct Crash {
    const char* kind;
    KillWhile moment;
};

class FreeSpaceCrash : public testing::TestWithParam<Crash> {};

// A power loss or a kill -9 in the middle: unnamed fill files vanish with the process; what had a name is found
// by the next start's scan.
TEST_P(FreeSpaceCrash, NothingIsLeftOnceTheNextStartHasLooked) {
    const Crash crash = GetParam();
    LoopImage image(crash.kind, crash.moment == KillWhile::NamedFile ? 320 : 200);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::set<std::string> names = NamesBelow(image.Root());
    const std::uint64_t freeBefore = FreeBytes(image.Root());
    const std::string fillFolder = image.file(platform::FillFolderName());

    FillingChild child = StartFilling(image.Root());
    ChildReaper reaper(child);
    ASSERT_GT(child.pid, 0);
    const auto give_up = std::chrono::steady_clock::now() + test::kPatience;
    const auto moment = [&] {
        if (crash.moment == KillWhile::NamedFile) return HoldsFillName(fillFolder);
        return FreeBytes(image.Root()) + 48 * kMiB < freeBefore;
    };
    while (!moment() && !Exited(child.pid) && std::chrono::steady_clock::now() < give_up) {
    }
    ASSERT_FALSE(Exited(child.pid)) << "the fill ended before it could be killed";
    ::kill(child.pid, SIGKILL);
    const int status = reaper.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));

    if (std::string(crash.kind) != "vfat" && crash.moment == KillWhile::LargeFiles) {
        // Unnamed files: the kernel took them back. The folder made for names holds nothing of the fill's bytes
        // (its tag, and a file made ready for the small content, still empty).
        // (Another test's scan may have taken the folder away already: nothing holds it once the child is gone.)
        std::set<std::string> found = NamesBelow(image.Root());
        found.erase(platform::FillFolderName());
        EXPECT_EQ(found, names);
        for (const std::string& name : NamesBelow(fillFolder)) {
            struct stat st {};
            ASSERT_EQ(::stat((fillFolder + "/" + name).c_str(), &st), 0);
            if (name != "CACHEDIR.TAG") {
                EXPECT_EQ(st.st_size, 0) << name;
            }
        }
    }
    const std::uint32_t removed = RemoveFillLeftovers({image.Root()});
    if (crash.moment == KillWhile::NamedFile) {
        EXPECT_GE(removed, 1u);
    }
    EXPECT_EQ(NamesBelow(image.Root()), names);
    ExpectFreeSpaceBack(image.Root(), freeBefore);
}

INSTANTIATE_TEST_SUITE_P(Kills, FreeSpaceCrash,
                         testing::Values(Crash{"ext4", KillWhile::LargeFiles}, Crash{"vfat", KillWhile::LargeFiles},
                                         Crash{"btrfs", KillWhile::NamedFile}),
                         [](const auto& testCase) {
                             return std::string(testCase.param.kind) +
                                    (testCase.param.moment == KillWhile::NamedFile ? "_NamedFile" : "_LargeFiles");
                         });

class FreeSpaceFileLimit : public testing::TestWithParam<const char*> {};

// FAT32 ends a file at 4 GiB; a resource limit on the file size shows the same refusal (EFBIG) on any file system.
TEST_P(FreeSpaceFileLimit, TheLargestFileSizeEndsOneFillFileAndTheNextBegins) {
    LoopImage image(GetParam(), 96);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::set<std::string> names = NamesBelow(image.Root());
    const std::uint64_t freeBefore = FreeBytes(image.Root());
    FillingChild child = StartFilling(image.Root(), 8 * kMiB);
    ChildReaper reaper(child);
    ASSERT_GT(child.pid, 0);
    std::uint64_t report[5] = {};
    ASSERT_EQ(::read(child.outcome, report, sizeof report), static_cast<ssize_t>(sizeof report));
    const int status = reaper.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report[0], static_cast<std::uint64_t>(FreeSpaceOutcome::End::Filled));
    // Far more than one file of the limit could hold.
    EXPECT_GE(report[1], report[2] / 10 * 9);
    EXPECT_GT(report[1], 40 * kMiB);
    EXPECT_EQ(report[3], 0u);
    // Large files took it, one after another, not thousands of small ones.
    EXPECT_LT(report[4], 64u);
    RemoveFillLeftovers({image.Root()});
    EXPECT_EQ(NamesBelow(image.Root()), names);
    ExpectFreeSpaceBack(image.Root(), freeBefore);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FreeSpaceFileLimit, testing::Values("ext4", "vfat"),
                         [](const auto& testCase) { return std::string(testCase.param); });

TEST(FreeSpaceWithheld, BlocksKeptForTheAdministratorAreLeftOutAndSaidSo) {
    LoopImage image("ext4", 160);
    BLANQ_MOUNTED_OR_SKIP(image);
    ASSERT_EQ(::chown(image.Root().c_str(), test::kNobody, test::kNobody), 0);
    // The way to the mount point must be open to that user too.
    const std::string above = platform::FolderOfPath(image.Root());
    ASSERT_EQ(::chmod(above.c_str(), 0755), 0);
    const std::uint64_t freeBefore = FreeBytes(image.Root());
    FreeSpaceOutcome outcome;
    FreeSpaceSurvey survey;
    {
        test::AsOrdinaryUser nobody;
        if (!test::AsOrdinaryUser::Ordinary()) GTEST_SKIP() << "cannot act as an ordinary user here";
        survey = Survey(image.Root());
        FreeSpaceControl control;
        outcome = WipeFreeSpace(survey, control);
    }
    EXPECT_EQ(outcome.end, FreeSpaceOutcome::End::Filled) << "code " << outcome.systemCode;
    EXPECT_GT(survey.withheldBytes, 4 * kMiB);
    EXPECT_GE(outcome.leftOut, survey.withheldBytes);
    EXPECT_LE(outcome.leftOut, survey.withheldBytes + 8 * kMiB);
    EXPECT_GE(outcome.written + outcome.leftOut + 8 * kMiB, freeBefore);
    ExpectFreeSpaceBack(image.Root(), freeBefore);
}

// A user who may write neither at the root nor in a cache folder there: names go into the chosen folder, unless a
// sync client keeps it in step with another machine (Syncthing's marker here), where none may appear.
class FreeSpaceSyncedFolder : public testing::TestWithParam<bool> {};

TEST_P(FreeSpaceSyncedFolder, NoNameAppearsWhereASyncClientWouldCarryItAway) {
    const bool synced = GetParam();
    LoopImage image("ext4", 96);
    BLANQ_MOUNTED_OR_SKIP(image);
    ASSERT_EQ(::chmod(platform::FolderOfPath(image.Root()).c_str(), 0755), 0);
    const std::string top = image.file("Sync");
    const std::string chosen = top + "/photos";
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(chosen.c_str(), 0755), 0);
    if (synced) {
        ASSERT_EQ(::mkdir((top + "/.stfolder").c_str(), 0755), 0);
    }
    ASSERT_EQ(::chown(top.c_str(), test::kNobody, test::kNobody), 0);
    ASSERT_EQ(::chown(chosen.c_str(), test::kNobody, test::kNobody), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, chosen.c_str(), IN_CREATE), 0);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(test::kNobody) != 0 || ::setuid(test::kNobody) != 0) ::_exit(2);
        test::DieWithParent(parent);  // after the change of user, which clears the request
        ::unsetenv("XDG_CACHE_HOME");
        int code = 0;
        const auto survey = SurveyFreeSpace(chosen, code);
        if (!survey) ::_exit(3);
        FreeSpaceControl control;
        const FreeSpaceOutcome outcome = WipeFreeSpace(*survey, control);
        ::_exit(outcome.end == FreeSpaceOutcome::End::Filled && !outcome.leftovers ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::set<std::string> created;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0) created.insert(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    if (synced) {
        EXPECT_TRUE(created.empty()) << *created.begin();
    } else {
        EXPECT_EQ(created.count(".Blanq-fill-" + std::to_string(test::kNobody)), 1u);
    }
    EXPECT_TRUE(NamesBelow(chosen).empty());
}

INSTANTIATE_TEST_SUITE_P(Folders, FreeSpaceSyncedFolder, testing::Bool(),
                         [](const auto& testCase) { return std::string(testCase.param ? "Synced" : "NotSynced"); });

// What a power loss leaves in a fill folder, and what the scan must not touch.
struct Leftover {
    const char* what;
    bool link;      // the fill folder's name is a link to another folder
    mode_t mode;    // the fill folder's permissions
    bool userFile;  // a file of another name lies in it too
    bool held;      // a fill runs there now (another copy's)
    std::uint32_t removed;
    bool folderGone;
};

class FillLeftovers : public testing::TestWithParam<Leftover> {};

TEST_P(FillLeftovers, TheScanDeletesFillNamesInBlanqsOwnFoldersOnly) {
    const Leftover c = GetParam();
    LoopImage image("ext4", 64);
    BLANQ_MOUNTED_OR_SKIP(image);
    const std::string folder = image.file(platform::FillFolderName());
    const std::string real = c.link ? image.file("elsewhere") : folder;
    // Held while it is made, so that no other program's scan (a window test's start) takes it meanwhile; one that
    // came between the folder and the hold took the empty folder away, and it is made again.
    std::optional<platform::FillFolderHold> making;
    for (int attempt = 0; attempt < 100 && !making; ++attempt) {
        ASSERT_TRUE(::mkdir(real.c_str(), 0700) == 0 || errno == EEXIST) << std::strerror(errno);
        making = platform::FillFolderHold::Take(real, false);
    }
    ASSERT_TRUE(making.has_value()) << "another program's scan took the folder away each time";
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    if (c.link) {
        ASSERT_EQ(::symlink(real.c_str(), folder.c_str()), 0);
    }
    const std::vector<std::string> fills{"fill-0123456789abcdef-1", "fill-0123456789abcdef-2",
                                         "fill-fedcba9876543210-17"};
    for (const std::string& name : fills) WriteDurably(real + "/" + name, "left by a power loss");
    WriteDurably(real + "/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
    if (c.userFile) WriteDurably(real + "/fill-notes.txt", "mine");
    if (!c.held) making.reset();

    EXPECT_EQ(RemoveFillLeftovers({image.Root()}), c.removed);
    const std::set<std::string> left = NamesBelow(real);
    for (const std::string& name : fills) EXPECT_EQ(left.count(name), c.removed == 0 ? 1u : 0u) << name;
    if (c.userFile) {
        EXPECT_EQ(left.count("fill-notes.txt"), 1u);
    }
    struct stat st {};
    EXPECT_EQ(::lstat(folder.c_str(), &st) != 0, c.folderGone);
}

INSTANTIATE_TEST_SUITE_P(Folders, FillLeftovers,
                         testing::Values(Leftover{"Own", false, 0700, false, false, 3, true},
                                         Leftover{"OwnWithUserFile", false, 0700, true, false, 3, false},
                                         Leftover{"Link", true, 0700, false, false, 0, false},
                                         Leftover{"WritableByOthers", false, 0777, false, false, 0, false},
                                         Leftover{"HeldByARunningFill", false, 0700, false, true, 0, false}),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
}  // namespace blanq
