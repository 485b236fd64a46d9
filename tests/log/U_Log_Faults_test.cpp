// The log file when its storage fails: a read-only file or file system, a folder that goes away while the program
// runs, a full disk (a small tmpfs in a private mount namespace, or the file size limit of the process), and the
// program killed in the middle of a save. Each time the disk keeps the last complete log, Add goes on without a
// word, and once the fault is gone the next line brings the whole log back to the disk.
#include "log/U_Log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/DieWithTest.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;

// The names in a folder, without the claim that the process writing Blanq.log holds beside it.
std::vector<std::string> ListNames(const std::string& folder) {
    std::vector<std::string> names;
    for (std::string& name : test::ListNames(folder))
        if (name != ".Blanq.log.lock") names.push_back(std::move(name));
    return names;
}

constexpr int kCap = 10000;
// The exit status of a child that could not set its fault up; it has written why.
constexpr int kCannotSetUp = 77;

std::string FileImage(const std::deque<std::string>& lines) {
    std::string image;
    for (const auto& line : lines) image += line + "\r\n";
    return image;
}

// The names in a folder that a save left beside the log: its hidden temporary files.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& name : ListNames(folder))
        if (name.rfind(".Blanq.log.", 0) == 0) out.push_back(name);
    return out;
}

// What a child process reported.
struct ChildEnd {
    int status = -1;   // exit status, or -1 when it did not exit
    std::string note;  // what it wrote to its note pipe
};

// Runs body in a forked child. The child's own GoogleTest checks print as usual; it ends with 1 when one failed.
ChildEnd InChild(const std::function<void(int noteFd)>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    std::fflush(stdout);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return {};
    }
    if (pid == 0) {
        test::DieWithParent(parent);
        ::close(pipeFds[0]);
        body(pipeFds[1]);
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(pipeFds[1]);
    ChildEnd end;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        end.note.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    return end;
}

void Note(int fd, const std::string& text) {
    if (::write(fd, text.data(), text.size()) < 0) std::perror("note");
}

[[noreturn]] void CannotSetUp(int fd, const std::string& why) {
    Note(fd, why);
    std::fflush(stdout);
    ::_exit(kCannotSetUp);
}

bool WriteSmallFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// Makes this process the only one to see a new tmpfs at folder: a private mount namespace, entered as root or, for
// another user, inside a user namespace of its own. Empty on success, else why not.
std::string MountPrivateTmpfs(const std::string& folder, const std::string& options) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    } else {
        if (::unshare(CLONE_NEWNS | CLONE_NEWUSER) != 0)
            return std::string("unshare(CLONE_NEWNS|CLONE_NEWUSER): ") + std::strerror(errno);
        if (!WriteSmallFile("/proc/self/setgroups", "deny") ||
            !WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return std::string("user namespace maps: ") + std::strerror(errno);
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return "mount -t tmpfs -o " + options + ": " + std::strerror(errno);
    return {};
}

bool Remount(const std::string& folder, unsigned long flags, const std::string& options) {
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | flags, options.c_str()) == 0;
}

// Files written into folder until the file system refuses: one file that takes the last blocks, or empty files
// that take the last inodes.
std::vector<std::string> FillUp(const std::string& folder, bool inodes) {
    std::vector<std::string> made;
    const std::string block(4096, 'f');
    for (int n = 0; n < 100000; ++n) {
        const std::string path = folder + "/filler-" + std::to_string(n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) break;
        made.push_back(path);
        if (!inodes)
            while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
            }
        ::close(fd);
        if (!inodes) break;
    }
    return made;
}

// ---- a fault of the file system under the log ----

// One way the file system refuses the next save, and how it is put right.
struct DiskFault {
    const char* name;
    bool needsMount;      // a tmpfs of its own, else the process's file size limit
    const char* options;  // of the tmpfs
    // Brings the fault about; log and folder are those of the running log.
    std::function<void(const std::string& folder, TQLog& log, std::vector<std::string>& made)> begin;
    std::function<void(const std::string& folder, std::vector<std::string>& made)> end;
};

void PrintTo(const DiskFault& fault, std::ostream* out) { *out << fault.name; }

const std::string kLongText(200, 'x');

const DiskFault kDiskFaults[] = {
    {"ReadOnlyFileSystem", true, "size=1m",
     [](const std::string& folder, TQLog&, std::vector<std::string>&) {
         ASSERT_TRUE(Remount(folder, MS_RDONLY, "size=1m")) << std::strerror(errno);
     },
     [](const std::string& folder, std::vector<std::string>&) {
         ASSERT_TRUE(Remount(folder, 0, "size=1m")) << std::strerror(errno);
     }},
    {"NoSpaceLeft", true, "size=64k",
     [](const std::string& folder, TQLog&, std::vector<std::string>& made) { made = FillUp(folder, false); },
     [](const std::string&, std::vector<std::string>& made) {
         for (const std::string& path : made) ::unlink(path.c_str());
         made.clear();
     }},
    {"NoInodeLeft", true, "size=1m,nr_inodes=16",
     [](const std::string& folder, TQLog&, std::vector<std::string>& made) { made = FillUp(folder, true); },
     [](const std::string&, std::vector<std::string>& made) {
         for (const std::string& path : made) ::unlink(path.c_str());
         made.clear();
     }},
    // The new content is written beside the old one, so the log stops fitting at half the room.
    {"TheLogOutgrowsTheFileSystem", true, "size=64k",
     [](const std::string&, TQLog& log, std::vector<std::string>&) {
         for (int n = 0; n < 1000 && ReadFile(log.FileName) == FileImage(log.Lines); ++n) log.Add(kLongText, 1);
         ASSERT_NE(ReadFile(log.FileName), FileImage(log.Lines)) << "the file system never filled up";
     },
     [](const std::string& folder, std::vector<std::string>&) {
         ASSERT_TRUE(Remount(folder, 0, "size=4m")) << std::strerror(errno);
     }},
    // The writer's model of a full disk: writes beyond the limit fail with EFBIG (SIGXFSZ is ignored).
    {"FileSizeLimit", false, "",
     [](const std::string&, TQLog& log, std::vector<std::string>&) {
         ::signal(SIGXFSZ, SIG_IGN);
         // No file may grow beyond the log as it is.
         const rlimit limit{static_cast<rlim_t>(ReadFile(log.FileName).size()), RLIM_INFINITY};
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
     },
     [](const std::string&, std::vector<std::string>&) {
         const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
     }},
};

class TQLogDiskFault : public ::testing::TestWithParam<DiskFault> {};

TEST_P(TQLogDiskFault, TheLastCompleteLogStaysAndTheNextLineBringsAllBack) {
    const DiskFault& fault = GetParam();
    TempDir dir;
    const std::string folder = dir.file("VO Zoreroriz");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    const ChildEnd child = InChild([&](int noteFd) {
        if (fault.needsMount) {
            const std::string why = MountPrivateTmpfs(folder, fault.options);
            if (!why.empty()) CannotSetUp(noteFd, why);
            Note(noteFd, std::string("tmpfs -o ") + fault.options + " in a private mount namespace");
        } else {
            Note(noteFd, "RLIMIT_FSIZE");
        }
        TQLog log(folder + "/Blanq.log", false, kCap);
        for (int n = 1; n <= 5; ++n) log.Add("before " + std::to_string(n), 1);
        ASSERT_EQ(ReadFile(log.FileName), FileImage(log.Lines));

        std::vector<std::string> made;
        fault.begin(folder, log, made);
        if (::testing::Test::HasFatalFailure()) return;
        const std::string kept = ReadFile(log.FileName);
        ASSERT_FALSE(kept.empty());

        for (int n = 1; n <= 5; ++n) {
            const std::size_t held = log.Lines.size();
            log.Add("during " + std::to_string(n), n % 3);
            EXPECT_EQ(log.Lines.size(), held + (n % 3 == 0 ? 0 : 1));
            if (n % 3 != 0) {
                EXPECT_TRUE(log.Lines.front().ends_with("\tduring " + std::to_string(n)));
            }
            EXPECT_EQ(ReadFile(log.FileName), kept) << "after line " << n << " of the fault";
            EXPECT_TRUE(Leftovers(folder).empty());
        }

        fault.end(folder, made);
        if (::testing::Test::HasFatalFailure()) return;
        log.Add("after", 1);
        EXPECT_EQ(ReadFile(log.FileName), FileImage(log.Lines));
        EXPECT_EQ(ListNames(folder), std::vector<std::string>{"Blanq.log"});
        EXPECT_EQ(log.Lines.front().substr(log.Lines.front().rfind('\t') + 1), "after");
    });
    if (child.status == kCannotSetUp) GTEST_SKIP() << child.note << "; the FileSizeLimit case models the full disk";
    RecordProperty("fault_mode", child.note);
    std::cout << "[ fault    ] " << fault.name << ": " << child.note << "\n";
    EXPECT_EQ(child.status, 0) << "the checks of the child failed (see above)";
}

INSTANTIATE_TEST_SUITE_P(Storage, TQLogDiskFault, ::testing::ValuesIn(kDiskFaults),
                         [](const ::testing::TestParamInfo<DiskFault>& tested) {
                             return std::string(tested.param.name);
                         });

// ---- the log's folder and file while the program runs ----

struct FolderFault {
    const char* name;
    void (*begin)(const std::string& folder);
    void (*end)(const std::string& folder);
};

void PrintTo(const FolderFault& fault, std::ostream* out) { *out << fault.name; }

void RemoveAll(const std::string& folder) {
    for (const std::string& name : test::ListNames(folder)) ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

const FolderFault kFolderFaults[] = {
    {"Removed", &RemoveAll, [](const std::string& folder) { ::mkdir(folder.c_str(), 0700); }},
    {"MovedAway", [](const std::string& folder) { ::rename(folder.c_str(), (folder + ".old").c_str()); },
     [](const std::string& folder) { ::mkdir(folder.c_str(), 0700); }},
    {"ReplacedByAFile",
     [](const std::string& folder) {
         RemoveAll(folder);
         test::WriteFile(folder, "not a folder");
     },
     [](const std::string& folder) {
         ::unlink(folder.c_str());
         ::mkdir(folder.c_str(), 0700);
     }},
};

class TQLogFolderFault : public ::testing::TestWithParam<FolderFault> {};

TEST_P(TQLogFolderFault, LinesAreKeptAndWrittenWhenTheFolderIsBack) {
    const FolderFault& fault = GetParam();
    TempDir dir;
    const std::string folder = dir.file("VO Zoreroriz");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    TQLog log(folder + "/Blanq.log", false, kCap);
    for (int n = 1; n <= 3; ++n) log.Add("before " + std::to_string(n), 1);
    const std::string kept = ReadFile(log.FileName);
    ASSERT_EQ(kept, FileImage(log.Lines));

    fault.begin(folder);
    const std::vector<std::string> names = ListNames(dir.path());
    for (int n = 1; n <= 3; ++n) {
        log.Add("during " + std::to_string(n), 1);
        EXPECT_TRUE(log.Lines.front().ends_with("\tduring " + std::to_string(n)));
    }
    EXPECT_EQ(log.Lines.size(), 6u);
    // The log makes no folder of its own, and writes nothing anywhere else.
    EXPECT_EQ(ListNames(dir.path()), names);
    if (Exists(folder + ".old")) {
        // A folder moved away keeps the log as it was when it went.
        EXPECT_EQ(ReadFile(folder + ".old/Blanq.log"), kept);
        EXPECT_EQ(ListNames(folder + ".old"), std::vector<std::string>{"Blanq.log"});
    }

    fault.end(folder);
    log.Add("after", 1);
    ASSERT_EQ(log.Lines.size(), 7u);
    EXPECT_EQ(ReadFile(log.FileName), FileImage(log.Lines));
    EXPECT_EQ(ListNames(folder), std::vector<std::string>{"Blanq.log"});
}

INSTANTIATE_TEST_SUITE_P(WhileRunning, TQLogFolderFault, ::testing::ValuesIn(kFolderFaults),
                         [](const ::testing::TestParamInfo<FolderFault>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(TQLogFileFault, MadeReadOnlyWhileRunningThenWritableAgain) {
    TempDir dir;
    TQLog log(dir.file("Blanq.log"), false, kCap);
    for (int n = 1; n <= 3; ++n) log.Add("before " + std::to_string(n), 1);
    const std::string kept = ReadFile(log.FileName);

    ASSERT_EQ(::chmod(log.FileName.c_str(), 0444), 0);
    for (int n = 1; n <= 3; ++n) {
        log.Add("during " + std::to_string(n), 2);
        EXPECT_TRUE(log.Lines.front().ends_with("\tduring " + std::to_string(n)));
    }
    EXPECT_EQ(log.Lines.size(), 6u);
    EXPECT_EQ(ReadFile(log.FileName), kept);
    struct stat st {};
    ASSERT_EQ(::stat(log.FileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"Blanq.log"});

    ASSERT_EQ(::chmod(log.FileName.c_str(), 0640), 0);
    log.Add("after", 1);
    EXPECT_EQ(ReadFile(log.FileName), FileImage(log.Lines));
    ASSERT_EQ(::stat(log.FileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// ---- killed in the middle of a save ----

// A log on the disk as a run of the killer loop leaves it: every line whole and of one run, newest first, the
// numbers counting down without a gap to the oldest line held.
struct ParsedLog {
    bool whole = false;
    std::string problem;
    int run = -1;
    int newest = 0;
    std::size_t lines = 0;
};

ParsedLog Parse(const std::string& content, std::size_t cap, const std::string& padding) {
    ParsedLog out;
    static const std::regex line(R"(Info\t\[\d\d-\d\d-\d\d \d\d:\d\d:\d\d\]\trun (\d+) line (\d+) (x+))");
    if (content.size() < 2 || content.compare(content.size() - 2, 2, "\r\n") != 0) {
        out.problem = "the file does not end with a whole line";
        return out;
    }
    int expected = 0;
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t end = content.find("\r\n", at);
        const std::string text = content.substr(at, end - at);
        at = end + 2;
        std::smatch m;
        if (!std::regex_match(text, m, line) || m[3].str() != padding) {
            out.problem = "a line that is not whole: " + text.substr(0, 80);
            return out;
        }
        const int run = std::stoi(m[1].str());
        const int number = std::stoi(m[2].str());
        if (out.lines == 0) {
            out.run = run;
            out.newest = number;
            expected = number;
        }
        if (run != out.run || number != expected) {
            out.problem = "line " + std::to_string(out.lines + 1) + " is not the one before the line above it";
            return out;
        }
        --expected;
        ++out.lines;
    }
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(out.newest), cap);
    if (out.lines != wanted) {
        out.problem = std::to_string(out.lines) + " lines instead of " + std::to_string(wanted);
        return out;
    }
    out.whole = true;
    return out;
}

TEST(TQLogKilled, TheDiskAlwaysHoldsAWholeEarlierLog) {
    constexpr int kRuns = 150;
    constexpr std::size_t kRunCap = 2000;  // a file of about 250 KB, rewritten after every line
    const std::string padding(80, 'x');
    TempDir dir;
    const std::string path = dir.file("Blanq.log");

    std::string previous;  // the file after the run before
    int previousRun = -1;
    int runsThatSaved = 0;
    std::size_t mostLeftovers = 0;
    unsigned seed = 12345;
    for (int run = 0; run < kRuns; ++run) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            test::DieWithParent(parent);
            ::close(ready[0]);
            TQLog log(path, false, static_cast<int>(kRunCap));
            if (::write(ready[1], "r", 1) != 1) ::_exit(2);
            for (int n = 1;; ++n)
                log.Add("run " + std::to_string(run) + " line " + std::to_string(n) + " " + padding, 1);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // Moments from at once to 40 ms into the run, in an order that does not repeat.
        seed = seed * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds((seed >> 8) % 40000));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        SCOPED_TRACE("run " + std::to_string(run));
        // A run killed while saving may leave its new content beside the log; the next run's first save takes it
        // away, so there is never more than the one of the last run.
        const std::vector<std::string> leftovers = Leftovers(dir.path());
        mostLeftovers = std::max(mostLeftovers, leftovers.size());
        ASSERT_LE(leftovers.size(), 1u);
        for (const std::string& name : ListNames(dir.path()))
            ASSERT_TRUE(name == "Blanq.log" || name == "Blanq.1.log" || name.rfind(".Blanq.log.", 0) == 0) << name;
        if (!Exists(path)) {
            // Killed after the first save of its run moved the log before aside, before the new one was there:
            // the log before is whole under its kept name.
            if (previousRun != -1) {
                ASSERT_EQ(ReadFile(dir.file("Blanq.1.log")), previous) << "the log went away";
            }
            continue;
        }
        const std::string content = ReadFile(path);
        const ParsedLog parsed = Parse(content, kRunCap, padding);
        ASSERT_TRUE(parsed.whole) << parsed.problem;
        if (parsed.run == run) {
            ++runsThatSaved;
        } else {
            // Killed before its first save: the log of the run before is there, unchanged.
            ASSERT_EQ(parsed.run, previousRun);
            ASSERT_EQ(content, previous);
        }
        previous = content;
        previousRun = parsed.run;
    }
    EXPECT_GT(runsThatSaved, kRuns / 2);

    // The next run's first save leaves no temporary file of the runs before behind.
    TQLog log(path, false, kCap);
    log.Add("a run that ends normally", 1);
    EXPECT_EQ(ReadFile(path), FileImage(log.Lines));
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"Blanq.1.log", "Blanq.log"}));
    std::cout << "[ killed   ] " << kRuns << " runs killed, " << runsThatSaved << " had saved at least once; at most "
              << mostLeftovers << " temporary files beside the log\n";
    RecordProperty("most_leftovers", static_cast<int>(mostLeftovers));
}

TEST(TQLogKilled, TheFirstSaveOfARunRemovesOnlyWhatAKilledSaveLeft) {
    TempDir dir;
    const std::string path = dir.file("Blanq.log");
    test::WriteFile(path, "Info\t[24-05-03 14:07:09]\tthe run before\r\n");
    // What saves of a killed run left, and names that only look alike.
    for (const char* name : {".Blanq.log.a1B2c3", ".Blanq.log.ZZZZZZ"}) test::WriteFile(dir.file(name), "half a log");
    const std::vector<std::string> others = {".Blanq.log.abcde",      ".Blanq.log.abcdefg", ".Blanq.log.ab_def",
                                             ".Blanq.log.abcdef.bak", "Blanq.log.abcdef",   ".Other.log.abcdef"};
    for (const std::string& name : others) test::WriteFile(dir.file(name), "not the log's");
    ASSERT_EQ(::mkdir(dir.file(".Blanq.log.Folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(path.c_str(), dir.file(".Blanq.log.Linked").c_str()), 0);

    TQLog log(path, false, kCap);
    log.Add("first line of this run", 1);
    EXPECT_EQ(ReadFile(path), FileImage(log.Lines));
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {".Blanq.log.Folder", ".Blanq.log.Linked", "Blanq.1.log", "Blanq.log"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListNames(dir.path()), expected);

    // Only the first save looks: while the run goes on, nobody else's replacement is taken from under it.
    test::WriteFile(dir.file(".Blanq.log.Q1w2E3"), "in the middle of a save");
    log.Add("second line", 1);
    EXPECT_TRUE(Exists(dir.file(".Blanq.log.Q1w2E3")));
}

// Two copies that both run (started from two program files) write the same log: the second one writes its own.
TEST(TQLogTwoCopies, TheSecondCopyWritesItsOwnLogAndLeavesBothOfTheFirstAlone) {
    TempDir dir;
    const std::string path = dir.file("Blanq.log");
    test::WriteFile(path, "the run before\r\n");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t parent = ::getpid();
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        test::DieWithParent(parent);
        ::close(ready[0]);
        ::close(done[1]);
        TQLog log(path, false, kCap);
        log.Add("first copy, line 1", 1);
        if (::write(ready[1], "r", 1) != 1) ::_exit(2);
        char byte = 0;
        if (::read(done[0], &byte, 1) != 1) ::_exit(3);
        log.Add("first copy, line 2", 1);
        ::_exit(log.FileName == path ? 0 : 4);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    {
        TQLog second(path, false, kCap);
        second.Add("second copy", 1);
        const std::string own = dir.file("Blanq-" + std::to_string(::getpid()) + ".log");
        EXPECT_EQ(second.FileName, own);
        EXPECT_EQ(ReadFile(own), FileImage(second.Lines));
        EXPECT_EQ(ReadFile(dir.file("Blanq.1.log")), "the run before\r\n");

        ASSERT_EQ(::write(done[1], "d", 1), 1);
        ::close(done[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string firstLog = ReadFile(path);
        EXPECT_NE(firstLog.find("\tfirst copy, line 2\r\n"), std::string::npos);
        EXPECT_NE(firstLog.find("\tfirst copy, line 1\r\n"), std::string::npos);
        EXPECT_EQ(firstLog.find("second copy"), std::string::npos);
        second.Add("second copy again", 1);
        EXPECT_EQ(ReadFile(path), firstLog);
    }
    // Once the first copy has ended, the next run writes the log again and keeps the first copy's.
    const std::string firstLog = ReadFile(path);
    TQLog next(path, false, kCap);
    next.Add("next run", 1);
    EXPECT_EQ(next.FileName, path);
    EXPECT_EQ(ReadFile(dir.file("Blanq.1.log")), firstLog);
}

}  // namespace
}  // namespace blanq
