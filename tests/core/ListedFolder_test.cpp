// The deletion run's form of the engine: the file is wiped in the folder it was listed in, or not at all.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <thread>

#include "core/U_Vidozad.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandle.h"
#include "support/DieWithTest.h"
#include "support/LoopImage.h"
#include "support/Patience.h"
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

// The shared folder in a temporary folder of its own, made before it, and a folder where another member stashes a
// file.
struct Share : TemporaryFolder, test::SharedFolder {
    std::string stash = dir.file("stash");
    Share() : SharedFolder(dir.path(), dir.file("Documents")) {
        EXPECT_TRUE(made);
        EXPECT_TRUE(MakeFolder(stash));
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
         return Aftermath{JoinPath(s.documents, "q3.txt"), test::kPrivateThesis};
     },
     true, WipeFailure::None},
    {"the folder is moved away",
     [](Share& s) {
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         return Aftermath{JoinPath(s.documents, "q3.txt"), test::kPrivateThesis, JoinPath(s.old, "q3.txt")};
     },
     false, WipeFailure::Missing},
    {"another folder takes the folder's name",
     [](Share& s) {
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         EXPECT_TRUE(platform::RenameNoReplace(s.documents, s.reports));
         return Aftermath{JoinPath(s.reports, "q3.txt"), test::kPrivateThesis, JoinPath(s.old, "q3.txt")};
     },
     false, WipeFailure::FolderChanged},
#ifndef _WIN32
    {"the folder is swapped for a link to another",
     [](Share& s) {
         // mv share/reports share/.old; ln -s ~you/Documents share/reports
         EXPECT_TRUE(platform::RenameNoReplace(s.reports, s.old));
         EXPECT_EQ(::symlink(s.documents.c_str(), s.reports.c_str()), 0);
         return Aftermath{JoinPath(s.documents, "q3.txt"), test::kPrivateThesis, JoinPath(s.old, "q3.txt")};
     },
     false, WipeFailure::FolderChanged},
#endif
    {"another file takes the file's name in the same folder",
     [](Share& s) {
         // mv share/reports/q3.txt share/stash; mv share/Documents/q3.txt share/reports/q3.txt
         EXPECT_TRUE(platform::RenameNoReplace(s.listed, JoinPath(s.stash, "q3.txt")));
         EXPECT_TRUE(platform::RenameNoReplace(JoinPath(s.documents, "q3.txt"), s.listed));
         return Aftermath{s.listed, test::kPrivateThesis, JoinPath(s.stash, "q3.txt")};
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
         return Aftermath{JoinPath(s.documents, "q3.txt"), test::kPrivateThesis, JoinPath(s.stash, "q3.txt")};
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
        ASSERT_TRUE(platform::RemoveOwnerWritePermission(JoinPath(share.documents, "q3.txt")));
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
        if (after.theirContent == test::kPrivateThesis) {
            EXPECT_FALSE(platform::QueryEntry(after.theirs)->ownerWritable);
        }
        EXPECT_EQ(ListNames(platform::FolderPartOf(after.theirs)), theirNames);
        if (c.destroyed) {
            EXPECT_TRUE(ListNames(share.reports).empty());
        }
        // The listed file is left whole where it went: a refused row does nothing.
        if (!after.listedNow.empty()) {
            EXPECT_EQ(ReadFile(after.listedNow), test::kSharedFigures);
        }
    }
}

#ifndef _WIN32
// Linux renames by name: another program that swaps the name between the open and the rename makes the rename take
// its file. The entry under the random name is then not the one opened: it is moved back, nothing is written or cut,
// and the row fails. (Windows holds the file without sharing from the open on, and renames it through its handle.)
TEST(WipeListedFile, AFileSwappedInWhileItIsRenamedGetsItsNameBack) {
    Share share;
    const auto folder = platform::IdentifyFolder(share.reports);
    const auto file = platform::IdentifyFile(share.listed);
    TVidozad engine;
    engine.RandomRename = true;
    engine.BeforeRenameForTesting = [&share] {
        EXPECT_TRUE(platform::RenameNoReplace(share.listed, JoinPath(share.stash, "q3.txt")));
        WriteFile(share.listed, "someone else's");
    };
    WipeReason reason;
    EXPECT_FALSE(engine.WipeListedFile(share.listed, folder, file, TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::FileChanged);
    EXPECT_EQ(ListNames(share.reports), std::vector<std::string>{"q3.txt"});
    EXPECT_EQ(ReadFile(share.listed), "someone else's");
    EXPECT_EQ(ReadFile(JoinPath(share.stash, "q3.txt")), test::kSharedFigures);
}
#endif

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
                                       std::nullopt, TVidozad::kModeNoPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::Folder);
    EXPECT_EQ(ListNames(share.reports), (std::vector<std::string>{"q3.txt", "sub"}));
}

// A stop request ends the pass between two pieces: the file is neither cut nor deleted but back under its listed
// name, partly overwritten, and the row's next run destroys it.
TEST(WipeListedFile, AStoppedPassGivesNothingUpAndALaterRunDestroysTheFile) {
    TempDir dir;
    const std::string path = dir.file("big.iso");
    const std::string content(64u << 20, 'b');
    WriteFile(path, content);
    const auto folder = platform::IdentifyFolder(dir.path());
    const auto file = platform::IdentifyFile(path);
    TVidozad engine;
    engine.RandomRename = true;
    PassControl control;
    engine.Control = &control;
    std::thread stopper([&control] {
        const auto until = std::chrono::steady_clock::now() + test::kPatience;
        while (control.permille.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        control.stop = true;
    });
    WipeReason reason;
    const bool destroyed = engine.WipeListedFile(path, folder, file, TVidozad::kModeRandomPass, true, reason);
    stopper.join();
    ASSERT_FALSE(destroyed) << "the pass ended before the stop request";
    EXPECT_EQ(reason.failure, WipeFailure::PassStopped);
    EXPECT_TRUE(reason.leftUnder.empty());
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"big.iso"});
    const std::string partly = ReadFile(path);
    ASSERT_EQ(partly.size(), content.size());
    EXPECT_NE(partly.substr(0, 4096), content.substr(0, 4096));
    EXPECT_EQ(partly.substr(partly.size() - 4096), content.substr(content.size() - 4096));
    const std::string told = WipeSummaryText(reason, false);
    EXPECT_NE(told.find("覆盖被中断"), std::string::npos) << told;
    EXPECT_NE(told.find("部分覆盖"), std::string::npos) << told;

    control.stop = false;
    EXPECT_TRUE(engine.WipeListedFile(path, folder, file, TVidozad::kModeRandomPass, true, reason));
    EXPECT_TRUE(ListNames(dir.path()).empty());
}

#ifndef _WIN32
// What a child process found: empty when all held, else "skip: ..." or what went wrong.
std::string InAChild(const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return "pipe";
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        test::DieWithParent(parent);
        ::close(pipe[0]);
        std::string found;
        try {
            found = body();
        } catch (...) {
            found = "the child threw";
        }
        ssize_t unused = ::write(pipe[1], found.data(), found.size());
        static_cast<void>(unused);
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string found;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        found.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid <= 0) return "fork";
    if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
    return found;
}

#define BLANQ_CHILD_FOUND(found)                                    \
    do {                                                            \
        const std::string found_ = (found);                         \
        if (found_.rfind("skip: ", 0) == 0) GTEST_SKIP() << found_; \
        EXPECT_EQ(found_, "");                                      \
    } while (false)

// The wipe of a read-only file as the run makes it; what is wrong with the outcome, or empty. A descriptor opened
// before tells whether the content was reached.
std::string WipeAReadOnlyFile(const std::string& folderPath, WipeReason& reason) {
    const std::string path = JoinPath(folderPath, "ro.txt");
    WriteFile(path, "read-only secret");
    if (::chmod(path.c_str(), 0444) != 0) return "chmod";
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    TVidozad engine;
    engine.RandomRename = true;
    const bool destroyed = engine.WipeListedFile(path, platform::IdentifyFolder(folderPath),
                                                 platform::IdentifyFile(path), TVidozad::kModeRandomPass, true, reason);
    struct stat st {};
    const bool cut = held >= 0 && ::fstat(held, &st) == 0 && st.st_size == 0;
    if (held >= 0) ::close(held);
    if (!destroyed) return "not destroyed: " + WipeReasonText(reason);
    if (!ListNames(folderPath).empty()) return "a name is left";
    if (!cut) return "the content was not reached";
    return {};
}

// Where /proc is not mounted (a container, an early boot), the file is reached relative to its held folder, never
// through a link, and still destroyed.
TEST(WipeListedFile, WithoutProcTheFileIsReachedThroughItsFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace without /proc needs root";
    TempDir dir;
    BLANQ_CHILD_FOUND(InAChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: no mount namespace here: ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts not private";
        if (::umount2("/proc", MNT_DETACH) != 0) return std::string("skip: /proc stays: ") + std::strerror(errno);
        if (::access("/proc/self/fd", F_OK) == 0) return "skip: /proc is still there";
        WipeReason reason;
        return WipeAReadOnlyFile(dir.path(), reason);
    }));
}

// A cut to length 0 that the system refuses (here a filter of this process's system calls refuses ftruncate with
// EIO) is told on the row beside its "OK": the content was overwritten, the name went, the length did not.
TEST(WipeListedFile, ARefusedCutIsANotice) {
    TempDir dir;
    BLANQ_CHILD_FOUND(InAChild([&]() -> std::string {
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ftruncate, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program {};
        program.len = static_cast<unsigned short>(sizeof filter / sizeof filter[0]);
        program.filter = filter;
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
            return std::string("skip: no system-call filter here: ") + std::strerror(errno);
        WipeReason reason;
        const std::string wrong = WipeAReadOnlyFile(dir.path(), reason);
        if (wrong != "the content was not reached") return "the refused cut: " + wrong;
        if (!reason.truncateRefused || reason.truncateCode != EIO) return "the refusal is not in the reason";
        if (!WipeHasNotice(reason)) return "no notice";
        if (WipeNoticeText(reason).find("文件未能截断为 0 字节") == std::string::npos)
            return "the notice says: " + WipeNoticeText(reason);
        return {};
    }));
}

// vfat and exFAT number their entries anew when they read them again from the disk: the caches dropped between the
// listing and the run, the file is still known as itself, and a file swapped in is still caught. ext4 is the
// control, where the inode number is kept.
class IdentityOnDisk : public testing::TestWithParam<const char*> {};

TEST_P(IdentityOnDisk, HoldsAcrossDroppedCaches) {
    test::LoopImage image(GetParam(), 64);
    BLANQ_MOUNTED_OR_SKIP(image);
    const auto dropCaches = [] {
        ::sync();
        const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
        const bool dropped = fd >= 0 && ::write(fd, "3", 1) == 1;
        if (fd >= 0) ::close(fd);
        return dropped;
    };
    ASSERT_TRUE(MakeFolder(image.file("share")));
    ASSERT_TRUE(MakeFolder(image.file("stash")));
    const std::string kept = image.file("share/kept.txt");
    const std::string secret = image.file("share/secret.txt");
    const std::string unlisted = image.file("share/unlisted.txt");
    WriteFile(kept, "to be destroyed");
    WriteFile(secret, "listed secret");
    WriteFile(unlisted, "someone else's");
    const auto folder = platform::IdentifyFolder(image.file("share"));
    const auto keptFile = platform::IdentifyFile(kept);
    const auto secretFile = platform::IdentifyFile(secret);
    ASSERT_TRUE(platform::RenameNoReplace(secret, image.file("stash/secret.txt")));
    ASSERT_TRUE(platform::RenameNoReplace(unlisted, secret));
    if (!dropCaches()) GTEST_SKIP() << "the caches cannot be dropped here";

    TVidozad engine;
    engine.RandomRename = true;
    WipeReason reason;
    EXPECT_TRUE(engine.WipeListedFile(kept, folder, keptFile, TVidozad::kModeRandomPass, true, reason))
        << WipeReasonText(reason);
    EXPECT_FALSE(engine.WipeListedFile(secret, folder, secretFile, TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::FileChanged);
    EXPECT_EQ(ListNames(image.file("share")), std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(ReadFile(secret), "someone else's");
    EXPECT_EQ(ReadFile(image.file("stash/secret.txt")), "listed secret");
}

INSTANTIATE_TEST_SUITE_P(Images, IdentityOnDisk, testing::Values("ext4", "vfat", "exfat"));
#endif

}  // namespace
}  // namespace blanq
