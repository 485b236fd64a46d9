#include "core/U_Vidozad.h"

#include <gtest/gtest.h>

// Links, FIFOs, sockets, locks and permission bits are made with POSIX calls; the Windows forms are in the
// platform layer's own suite.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "core/U_Random.h"
#include "platform/FileSystem.h"
#include "support/DieWithTest.h"
#include "support/OrdinaryUser.h"
#include "support/Patience.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::Exists;
using test::ListNames;
using test::MakeHardLink;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Puts a fixed seed behind every reseeding of the generator while it lives.
class FixedSeed {
public:
    // The lambda holds its own copy of the seed, so each reseeding starts from the same state: two
    // names drawn under one FixedSeed are equal.
    explicit FixedSeed(std::uint32_t seed) {
        random::SetSeedSourceForTesting([seed] { return seed; });
    }
    // The source is shared by the whole process, so it is taken away here; otherwise later tests
    // would go on with this seed. Since the last destructor to run decides, two of these objects
    // should not overlap.
    ~FixedSeed() { random::SetSeedSourceForTesting({}); }
};

#ifndef _WIN32
// A descriptor that keeps a file's content reachable after its names are gone.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
    ~HeldOpen() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::string Content() const {
        struct stat st {};
        ::fstat(fd_, &st);
        std::string data(static_cast<std::size_t>(st.st_size), '\0');
        const ssize_t n = ::pread(fd_, data.data(), data.size(), 0);
        data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return data;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};
#endif

// Tells a drawn name from any other by its form: exactly twenty characters, all from the engine's
// own alphabet.
bool IsRandomName(const std::string& name) {
    if (name.size() != 20) return false;
    // strchr also finds the terminating NUL of the alphabet, so a NUL inside the name would pass
    // as a member without the second condition.
    for (const char c : name)
        if (std::strchr(TVidozad::kRandomNameAlphabet, c) == nullptr || c == '\0') return false;
    return true;
}

// Pins the exact arithmetic, since names and fill bytes expected elsewhere in these tests follow
// from it. Each draw sets state = state * 134775813 + 1 modulo 2^32 and returns (state * range) >>
// 32, which is below the range.
TEST(RandomGenerator, FollowsTheLinearCongruentialRule) {
    random::SetSeed(0);
    EXPECT_EQ(random::Random(62), 0u);  // state 1: 62 >> 32
    EXPECT_EQ(random::Seed(), 1u);
    // 134775814 * 62 = 8356100468, which is one whole 2^32 and a remainder, hence 1.
    EXPECT_EQ(random::Random(62), 1u);  // state 134775814
    EXPECT_EQ(random::Seed(), 134775814u);
    random::SetSeed(0xFFFFFFFFu);
    // The product wraps: the state becomes 4160191484, and times 255 that is about 246.998 * 2^32,
    // so the shift gives 246. Rounding instead of cutting off would give 247.
    EXPECT_EQ(random::Random(255), 246u);
    // A range of 0 yields 0, as the product is 0 whatever the state.
    EXPECT_EQ(random::Random(0), 0u);
}

TEST(MakeRandomName, IsSeededAnewAndDrawsTwentyAlphabetCharacters) {
    struct Case {
        std::uint32_t seed;
        const char* name;
    };
    const Case cases[] = {
        {0u, "AB1MQpTKXaFdE0DS4WwU"},
        {1u, "B1MQpTKXaFdE0DS4WwUr"},
        {0xDEADBEEFu, "XKkj5zcx7q5gCStVuxIW"},
        {0xFFFFFFFFu, "8MgI2Bd6Tvq2Smzpc7N7"},
    };
    TVidozad engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        FixedSeed seed(c.seed);
        random::SetSeed(42);  // whatever came before: the name starts from a fresh seed
        EXPECT_EQ(engine.MakeRandomName(), c.name);
    }
}

// Runs without a FixedSeed, so the names differ from run to run and only their form can be
// checked. ASSERT ends the loop at the first bad name.
TEST(MakeRandomName, RealSeedsGiveValidNames) {
    TVidozad engine;
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(IsRandomName(engine.MakeRandomName()));
}

TEST(FillStream, SetsEveryByteAndRewinds) {
    MemoryStream stream;
    stream.data.assign(1000, 7);
    // Starting in the middle shows that the fill covers the bytes before the position as well, and
    // that it neither starts at 321 nor lets the stream grow.
    stream.position = 321;
    FillStream(stream, 0xAB);
    EXPECT_EQ(stream.position, 0u);
    EXPECT_EQ(stream.data.size(), 1000u);
    EXPECT_EQ(std::string(stream.data.begin(), stream.data.end()), std::string(1000, '\xAB'));
}

TEST(OverwritePass, WritesTheValueOverTheWholeLengthAndKeepsIt) {
    TempDir dir;
    TVidozad engine;
    // Around the chunk size, so the pieces join without a gap or an overrun.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{4097}, TVidozad::kFillChunkSize,
                                     TVidozad::kFillChunkSize * 2 + 3}) {
        // Length 0 has nothing to write and must still pass. The longest case ends in a piece of
        // three bytes after two full chunks, so a pass that wrote whole chunks only would change
        // the length.
        SCOPED_TRACE(length);
        const std::string path = dir.file("f");
        WriteFile(path, std::string(length, 'x'));
        engine.OverwritePass(path, 0x5A);
        EXPECT_EQ(ReadFile(path), std::string(length, '\x5A'));
    }
}

TEST(OverwriteOnce, UsesARandomValueBelow255) {
    TempDir dir;
    TVidozad engine;
    // Seed 12345 gives state 1655067934, and 1655067934 * 255 >> 32 = 98; seed 0xFFFFFFFF gives
    // 246, as worked out in the generator test. Both are the first draw after seeding, so an extra
    // draw before the fill would break this test.
    for (const auto& [seed, value] : {std::pair{12345u, 98}, std::pair{0xFFFFFFFFu, 246}}) {
        FixedSeed fixed(seed);
        const std::string path = dir.file("once");
        // The text is 16 bytes long, which is the length expected after the pass.
        WriteFile(path, "some secret text");
        engine.OverwriteOnce(path);
        EXPECT_EQ(ReadFile(path), std::string(16, static_cast<char>(value)));
    }
}

TEST(OverwriteThrice, LeavesTheThirdRandomValue) {
    TempDir dir;
    TVidozad engine;
    FixedSeed fixed(12345u);  // the seed is drawn once, before the first pass
    const std::string path = dir.file("thrice");
    WriteFile(path, std::string(10000, 's'));
    engine.OverwriteThrice(path);
    EXPECT_EQ(ReadFile(path), std::string(10000, static_cast<char>(98)));
}

#ifndef _WIN32
TEST(OverwritePass, ARefusedWriteIsThrownAndTheFileStays) {
    TempDir dir;
    const std::string path = dir.file("big");
    WriteFile(path, std::string(256 * 1024, 'b'));
    // Writes past a file-size limit are refused, which stands for a disk that refuses a write.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    TVidozad engine;
    bool thrown = false;
    try {
        engine.WipeFile(path, TVidozad::kModeOnce, true);
    } catch (const std::system_error&) {
        thrown = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(thrown);
    // Neither truncated nor deleted; it may be under its random name.
    const auto names = ListNames(dir.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ReadFile(dir.file(names[0])).size(), 256u * 1024u);
}
#endif

TEST(TruncateFile, CutsToZeroAndNeverFailsOutward) {
    TempDir dir;
    TVidozad engine;
    const std::string path = dir.file("t");
    WriteFile(path, "content");
    // Returns nothing and must not throw, so the outcome can be read only from the disk: the
    // content goes, the name stays.
    engine.TruncateFile(path);
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_TRUE(Exists(path));
    // A name that is no file, and a folder: nothing is made, nothing changes.
    engine.TruncateFile(dir.file("missing"));
    EXPECT_FALSE(Exists(dir.file("missing")));
    ASSERT_TRUE(test::MakeFolder(dir.file("folder")));
    WriteFile(dir.file("folder/inside"), "kept");
    // For a folder the call must come back quietly too, with the entries inside untouched.
    engine.TruncateFile(dir.file("folder"));
    EXPECT_EQ(ReadFile(dir.file("folder/inside")), "kept");
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"folder", "t"}));
}

TEST(RenameToRandom, MovesWithinTheFolder) {
    TempDir dir;
    TVidozad engine;
    const std::string path = dir.file("name.txt");
    WriteFile(path, "x");
    // The return value is the path the file has from now on; a caller has to use it for the steps
    // that follow, as the old path is gone.
    const std::string moved = engine.RenameToRandom(path);
    EXPECT_NE(moved, path);
    EXPECT_EQ(moved.substr(0, dir.path().size() + 1), dir.path() + platform::kPathDelimiter);
    // The + 1 skips the delimiter. What follows must be the bare twenty-character name, which also
    // rules out a deeper folder.
    EXPECT_TRUE(IsRandomName(moved.substr(dir.path().size() + 1)));
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadFile(moved), "x");
    // A move that cannot happen leaves the given name in force.
    EXPECT_EQ(engine.RenameToRandom(dir.file("missing")), dir.file("missing"));
}

#ifdef _WIN32
// Windows reads "/" as a delimiter as well: the random name stays in the file's own folder whichever is used.
TEST(RenameToRandom, StaysInTheFolderWhicheverDelimiterNamesIt) {
    TempDir dir;
    TVidozad engine;
    std::string forward = dir.path() + "/name.txt";
    WriteFile(forward, "x");
    const std::string moved = engine.RenameToRandom(forward);
    ASSERT_NE(moved, forward);
    // The returned path keeps the delimiter the caller used; only the last component is replaced.
    EXPECT_EQ(moved.substr(0, dir.path().size() + 1), dir.path() + "/");
    EXPECT_TRUE(IsRandomName(moved.substr(dir.path().size() + 1)));
    EXPECT_EQ(ReadFile(dir.file(moved.substr(dir.path().size() + 1))), "x");
}

// A file another program has open refuses the exclusive open: it keeps its name and its content, and a later run,
// once the other program has closed it, destroys it.
TEST(WipeFile, AFileOpenElsewhereKeepsItsNameAndContentUntilALaterRun) {
    TempDir dir;
    WriteFile(dir.file("held"), "secret");
    platform::ReadableFile reader;  // shares reading, writing and deleting, as many programs do
    ASSERT_TRUE(reader.Open(dir.file("held")));
    TVidozad engine;
    engine.RandomRename = true;
    WipeReason reason;
    EXPECT_FALSE(engine.WipeFile(dir.file("held"), TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::InUse);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"held"});
    std::string content(6, '\0');
    EXPECT_EQ(reader.ReadAt(0, content.data(), content.size()).value_or(0), 6u);
    EXPECT_EQ(content, "secret");
    reader.Close();
    EXPECT_TRUE(engine.WipeFile(dir.file("held"), TVidozad::kModeRandomPass, true, reason));
    EXPECT_TRUE(ListNames(dir.path()).empty());
}

// A program that locks a range of the file (a database, an office suite) holds it open, sharing everything else.
TEST(WipeFile, AFileWithARangeLockedElsewhereKeepsItsNameAndContent) {
    TempDir dir;
    WriteFile(dir.file("db"), "records");
    const std::string path = dir.file("db");  // the test's folder has an ASCII name
    const std::wstring wide(path.begin(), path.end());
    HANDLE other =
        ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    ASSERT_TRUE(::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 4, 0, &at));
    TVidozad engine;
    engine.RandomRename = true;
    WipeReason reason;
    EXPECT_FALSE(engine.WipeFile(dir.file("db"), TVidozad::kModeRandomPass, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::InUse);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"db"});
    ::UnlockFileEx(other, 0, 4, 0, &at);
    ::CloseHandle(other);
    EXPECT_EQ(ReadFile(dir.file("db")), "records");
    EXPECT_TRUE(engine.WipeFile(dir.file("db"), TVidozad::kModeRandomPass, true, reason));
    EXPECT_TRUE(ListNames(dir.path()).empty());
}
#endif

TEST(RenameToRandom, NeverReplacesAFileThatHasTheRandomName) {
    TempDir dir;
    TVidozad engine;
    FixedSeed fixed(0xDEADBEEFu);
    // This is the name that seed 0xDEADBEEF produces in the table of MakeRandomName. As each name
    // is drawn from a fresh seed, a second attempt under this seed would run into the same file.
    const std::string stranger = dir.file("XKkj5zcx7q5gCStVuxIW");
    WriteFile(stranger, "somebody else's file");
    const std::string path = dir.file("listed");
    WriteFile(path, "listed content");

    // A plain POSIX rename would silently replace the stranger's file. Getting the given path back
    // is how the engine says that no move took place.
    EXPECT_EQ(engine.RenameToRandom(path), path);
    EXPECT_EQ(ReadFile(stranger), "somebody else's file");

    engine.RandomRename = true;
    // A failed rename does not stop the wipe: the file is destroyed under the name it already has.
    EXPECT_TRUE(engine.WipeFile(path, TVidozad::kModeNoPass, true));
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadFile(stranger), "somebody else's file");
}

// What is in a folder before the wipe, and what must be there after it.
struct WipeCase {
    const char* name;
    std::function<void(const TempDir&)> make;  // creates dir/"listed" and whatever else the case needs
    bool expected;
    std::function<void(const TempDir&)> check;  // what must be left besides the listed name
};

#ifndef _WIN32
void MakeSocket(const std::string& path) { ASSERT_TRUE(test::MakeSocketFile(path)) << path; }
#endif

#ifndef _WIN32
TEST(WipeFile, DestroysTheListedEntryAndNothingElse) {
    const std::string secret(8192, 'S');
    const WipeCase cases[] = {
        {"regular file", [&](const TempDir& d) { WriteFile(d.file("listed"), secret); }, true,
         [](const TempDir& d) { EXPECT_TRUE(ListNames(d.path()).empty()); }},
        {"empty file", [](const TempDir& d) { WriteFile(d.file("listed"), ""); }, true,
         [](const TempDir& d) { EXPECT_TRUE(ListNames(d.path()).empty()); }},
        {"read-only file",
         [&](const TempDir& d) {
             WriteFile(d.file("listed"), secret);
             ::chmod(d.file("listed").c_str(), 0444);
         },
         true, [](const TempDir& d) { EXPECT_TRUE(ListNames(d.path()).empty()); }},
        {"link to a file",
         [&](const TempDir& d) {
             WriteFile(d.file("target"), secret);
             ::symlink("target", d.file("listed").c_str());
         },
         true,
         [&](const TempDir& d) {
             EXPECT_EQ(ListNames(d.path()), std::vector<std::string>{"target"});
             EXPECT_EQ(ReadFile(d.file("target")), secret);
         }},
        {"link to a read-only file",
         [&](const TempDir& d) {
             WriteFile(d.file("target"), secret);
             ::chmod(d.file("target").c_str(), 0444);
             ::symlink(d.file("target").c_str(), d.file("listed").c_str());
         },
         true,
         [&](const TempDir& d) {
             EXPECT_EQ(ReadFile(d.file("target")), secret);
             struct stat st {};
             ::stat(d.file("target").c_str(), &st);
             EXPECT_EQ(st.st_mode & 07777, 0444u);
         }},
        {"link to a folder",
         [&](const TempDir& d) {
             ::mkdir(d.file("folder").c_str(), 0755);
             WriteFile(d.file("folder/inside"), secret);
             ::symlink("folder", d.file("listed").c_str());
         },
         true,
         [&](const TempDir& d) {
             EXPECT_EQ(ListNames(d.path()), std::vector<std::string>{"folder"});
             EXPECT_EQ(ReadFile(d.file("folder/inside")), secret);
         }},
        {"dangling link", [](const TempDir& d) { ::symlink("nowhere", d.file("listed").c_str()); }, true,
         [](const TempDir& d) { EXPECT_TRUE(ListNames(d.path()).empty()); }},
        {"hard link",
         [&](const TempDir& d) {
             WriteFile(d.file("other"), secret);
             ::link(d.file("other").c_str(), d.file("listed").c_str());
         },
         true,
         [&](const TempDir& d) {
             EXPECT_EQ(ListNames(d.path()), std::vector<std::string>{"other"});
             EXPECT_EQ(ReadFile(d.file("other")), secret);
         }},
        {"FIFO without a reader", [](const TempDir& d) { ::mkfifo(d.file("listed").c_str(), 0600); }, true,
         [](const TempDir& d) { EXPECT_TRUE(ListNames(d.path()).empty()); }},
        {"socket", [](const TempDir& d) { MakeSocket(d.file("listed")); }, true,
         [](const TempDir& d) { EXPECT_TRUE(ListNames(d.path()).empty()); }},
        {"missing file", [](const TempDir& d) { WriteFile(d.file("bystander"), "b"); }, false,
         [](const TempDir& d) {
             EXPECT_EQ(ListNames(d.path()), std::vector<std::string>{"bystander"});
             EXPECT_EQ(ReadFile(d.file("bystander")), "b");
         }},
        {"folder",
         [](const TempDir& d) {
             ::mkdir(d.file("listed").c_str(), 0755);
             WriteFile(d.file("listed/inside"), "kept");
         },
         false,
         [](const TempDir& d) {
             // A folder is no file: it keeps its name and its content.
             EXPECT_EQ(ListNames(d.path()), std::vector<std::string>{"listed"});
             EXPECT_EQ(ReadFile(d.file("listed/inside")), "kept");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint8_t mode : {TVidozad::kModeNoPass, TVidozad::kModeOnce, TVidozad::kModeThrice}) {
            SCOPED_TRACE(static_cast<int>(mode));
            TempDir dir;
            c.make(dir);
            TVidozad engine;
            engine.RandomRename = true;
            EXPECT_EQ(engine.WipeFile(dir.file("listed"), mode, true), c.expected);
            if (c.expected) {
                EXPECT_FALSE(Exists(dir.file("listed")));
            }
            c.check(dir);
        }
    }
}
#endif

// A reader that keeps the content in sight after the names are gone: on Windows it would keep the wipe from
// opening the file at all.
#ifndef _WIN32
TEST(WipeFile, TruncatesUnderTheRandomNameBeforeTheDelete) {
    TempDir dir;
    const std::string path = dir.file("secret.doc");
    WriteFile(path, std::string(5000, 'p'));
    HeldOpen held(path);
    TVidozad engine;
    engine.RandomRename = true;
    EXPECT_TRUE(engine.WipeFile(path, TVidozad::kModeNoPass, true));
    EXPECT_TRUE(ListNames(dir.path()).empty());
    EXPECT_EQ(held.Content(), "");  // the content was cut, not only unlinked
}

TEST(WipeFile, ModeThreeWritesNoPassAndTruncateOffKeepsTheLength) {
    TempDir dir;
    const std::string path = dir.file("f");
    WriteFile(path, "plain");
    HeldOpen held(path);
    TVidozad engine;
    // With no pass, no truncation and no rename requested, only the delete is left. The held
    // descriptor shows that a delete alone does not alter the bytes.
    EXPECT_TRUE(engine.WipeFile(path, TVidozad::kModeNoPass, false));
    EXPECT_EQ(held.Content(), "plain");
}

TEST(WipeFile, FillPassesReachTheContentUnderTheRandomName) {
    TempDir dir;
    FixedSeed fixed(12345u);
    const std::string path = dir.file("f");
    WriteFile(path, std::string(3000, 'q'));
    HeldOpen held(path);
    TVidozad engine;
    engine.RandomRename = true;
    EXPECT_TRUE(engine.WipeFile(path, TVidozad::kModeThrice, false));
    EXPECT_EQ(held.Content(), std::string(3000, static_cast<char>(98)));
}
#endif

#ifndef _WIN32
// A second process that holds a file while it lives: it takes a lock on it, or runs it as its program. Ended (and
// waited for) by Release or the destructor, also when the test fails.
class OtherProgram {
public:
    enum class Hold { Flock, RecordLock, Runs };

    OtherProgram(const std::string& path, Hold how) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            test::DieWithParent(parent);
            if (how == Hold::Runs) {
                // The file is the program: it runs as long as it is let, and the system refuses it to writers.
                ::close(ready[0]);
                ::write(ready[1], "r", 1);
                ::execl(path.c_str(), path.c_str(), "1000", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            struct flock record {};
            record.l_type = F_WRLCK;
            record.l_whence = SEEK_SET;
            const bool locked =
                fd >= 0 && (how == Hold::Flock ? ::flock(fd, LOCK_EX) == 0 : ::fcntl(fd, F_SETLK, &record) == 0);
            ::write(ready[1], locked ? "l" : "x", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c != 'x';
        ::close(ready[0]);
        // exec closes the pipe before the program starts; it holds the file once its image is mapped.
        if (held_ && how == Hold::Runs) held_ = WaitUntilRunning(path);
    }
    ~OtherProgram() { Release(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool Held() const { return held_; }
    void Release() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    bool WaitUntilRunning(const std::string& path) const {
        const auto until = std::chrono::steady_clock::now() + test::kPatience;
        while (std::chrono::steady_clock::now() < until) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 && errno == ETXTBSY) return true;
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    pid_t pid_ = -1;
    bool held_ = false;
};

// A file another program holds is opened before anything is done to it: it keeps its name, its content and its
// protection, and the row fails with a reason of its own; once the other program lets go, a later run destroys it.
TEST(WipeFile, AFileAnotherProgramHoldsKeepsItsNameAndContentUntilALaterRun) {
    struct HeldCase {
        const char* name;
        OtherProgram::Hold how;
        bool readOnly;
    };
    const HeldCase cases[] = {
        {"locked with flock", OtherProgram::Hold::Flock, false},
        {"locked with a record lock", OtherProgram::Hold::RecordLock, false},
        {"read-only and locked", OtherProgram::Hold::Flock, true},
        {"running as a program", OtherProgram::Hold::Runs, false},
    };
    const std::string sleeper = ReadFile("/bin/sleep");
    ASSERT_FALSE(sleeper.empty());
    for (const HeldCase& c : cases) {
        for (const std::uint8_t mode : {TVidozad::kModeRandomPass, TVidozad::kModeOnce, TVidozad::kModeNoPass}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            TempDir dir;
            const std::string path = dir.file("held");
            const std::string content = c.how == OtherProgram::Hold::Runs ? sleeper : "held by another program";
            WriteFile(path, content);
            ASSERT_EQ(::chmod(path.c_str(), c.how == OtherProgram::Hold::Runs ? 0755 : c.readOnly ? 0444 : 0644), 0);
            OtherProgram other(path, c.how);
            ASSERT_TRUE(other.Held());
            TVidozad engine;
            engine.RandomRename = true;
            WipeReason reason;
            EXPECT_FALSE(engine.WipeFile(path, mode, true, reason));
            EXPECT_EQ(reason.failure, WipeFailure::InUse);
            EXPECT_FALSE(reason.renameRefused);
            EXPECT_TRUE(reason.leftUnder.empty());
            EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"held"});
            EXPECT_EQ(ReadFile(path), content);
            EXPECT_EQ(platform::QueryEntry(path)->ownerWritable, !c.readOnly);
            EXPECT_NE(WipeReasonText(reason).find("删除"), std::string::npos);

            other.Release();
            EXPECT_TRUE(engine.WipeFile(path, mode, true, reason));
            EXPECT_TRUE(ListNames(dir.path()).empty());
        }
    }
}
#endif

#ifndef _WIN32
TEST(WipeFile, ReadOnlyIsClearedForTheTruncationAndOtherModeBitsStay) {
    TempDir dir;
    const std::string path = dir.file("ro");
    WriteFile(path, "secret");
    ASSERT_EQ(::chmod(path.c_str(), 0454), 0);
    HeldOpen held(path);  // the mode is the content's, and can be read through it after the names are gone
    TVidozad engine;
    engine.RandomRename = true;
    EXPECT_TRUE(engine.WipeFile(path, TVidozad::kModeNoPass, true));
    struct stat st {};
    ASSERT_EQ(::fstat(held.fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0654u);
    EXPECT_EQ(held.Content(), "");
}

TEST(WipeFile, AReadOnlyFileWithAnotherNameKeepsItsModeAndContentThere) {
    // Checked with and without a pass. The mode belongs to the file and not to the name, so making
    // it writable for the wipe would show through the second link.
    for (const std::uint8_t mode : {TVidozad::kModeNoPass, TVidozad::kModeOnce}) {
        TempDir dir;
        const std::string path = dir.file("ro");
        WriteFile(path, "x");
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        const std::string other = dir.file("other");
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        TVidozad engine;
        engine.RandomRename = true;
        EXPECT_TRUE(engine.WipeFile(path, mode, true));
        struct stat st {};
        ASSERT_EQ(::stat(other.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(ReadFile(other), "x");
        EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"other"});
    }
}

TEST(WipeFile, AFolderKeepsItsNameModeAndContent) {
    for (const bool randomRename : {true, false}) {
        TempDir dir;
        const std::string folder = dir.file("listed");
        ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
        ::chmod(folder.c_str(), 0755);
        // The folder has to be writable while the entry is made, hence the order: open the mode,
        // write, then close it to 0555. The end of the loop opens it again so that the entry
        // inside can be removed.
        WriteFile(folder + "/inside", "kept");
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        TVidozad engine;
        engine.RandomRename = randomRename;
        WipeReason reason;
        EXPECT_FALSE(engine.WipeFile(folder, TVidozad::kModeThrice, true, reason));
        // A folder is the engine's own refusal and not one by the system, so the code beside the
        // reason is 0.
        EXPECT_EQ(reason, (WipeReason{WipeFailure::Folder, 0}));
        EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"listed"});
        EXPECT_EQ(ReadFile(folder + "/inside"), "kept");
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0555u);
        // The rename refuses a folder on its own account too, as it can be called without WipeFile
        // in front of it.
        EXPECT_EQ(engine.RenameToRandom(folder), folder);
        EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"listed"});
        ::chmod(folder.c_str(), 0755);
    }
}

TEST(WipeFile, AFailedFillPassCarriesTheSystemsCode) {
    TempDir dir;
    const std::string path = dir.file("big");
    WriteFile(path, std::string(256 * 1024, 'b'));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TVidozad engine;
    WipeReason reason;
    EXPECT_THROW(engine.WipeFile(path, TVidozad::kModeOnce, true, reason), std::system_error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(reason.failure, WipeFailure::FillPassFailed);
    EXPECT_EQ(reason.systemCode, EFBIG);
}

using test::AsOrdinaryUser;
#endif

TEST(WipeFile, TheReasonOfEveryOutcome) {
    struct ReasonCase {
        const char* name;
        std::function<std::string(const TempDir&)> make;  // the path to wipe
        WipeFailure expected;
        int systemCode;
        bool asOrdinaryUser = false;
    };
    const ReasonCase cases[] = {
        {"destroyed",
         [](const TempDir& d) {
             WriteFile(d.file("f"), "x");
             return d.file("f");
         },
         WipeFailure::None, 0},
        {"read-only",
         [](const TempDir& d) {
             WriteFile(d.file("f"), "x");
             platform::RemoveOwnerWritePermission(d.file("f"));
             return d.file("f");
         },
         WipeFailure::None, 0},
        {"read-only with a second name",
         [](const TempDir& d) {
             WriteFile(d.file("f"), "x");
             MakeHardLink(d.file("f"), d.file("sibling"));
             platform::RemoveOwnerWritePermission(d.file("f"));
             return d.file("f");
         },
         WipeFailure::None, 0},
        {"missing", [](const TempDir& d) { return d.file("gone"); }, WipeFailure::Missing, 0},
        {"missing folder on the way", [](const TempDir& d) { return d.file("no/such"); }, WipeFailure::Missing, 0},
        {"folder",
         [](const TempDir& d) {
             test::MakeFolder(d.file("dir"));
             return d.file("dir");
         },
         WipeFailure::Folder, 0},
        {"name holding a NUL",
         [](const TempDir& d) {
             WriteFile(d.file("victim"), "x");
             return d.file("victim") + std::string(1, '\0') + ".txt";
         },
         WipeFailure::Missing, 0},
#ifndef _WIN32
        {"folder refuses the delete",
         [](const TempDir& d) {
             ::chmod(d.path().c_str(), 0755);
             ::mkdir(d.file("closed").c_str(), 0755);
             WriteFile(d.file("closed/f"), "x");
             ::chmod(d.file("closed/f").c_str(), 0666);
             ::chown(d.file("closed").c_str(), 65534, 65534);
             ::chmod(d.file("closed").c_str(), 0555);
             return d.file("closed/f");
         },
         WipeFailure::FolderDenied, EACCES, true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.make(dir);
        TVidozad engine;
        engine.RandomRename = true;
        WipeReason reason{WipeFailure::Unexpected, -1};
        bool wiped = false;
        {
#ifndef _WIN32
            std::optional<AsOrdinaryUser> user;
            if (c.asOrdinaryUser) user.emplace();
            if (c.asOrdinaryUser && !AsOrdinaryUser::Ordinary()) GTEST_SKIP() << "cannot act as an ordinary user";
#endif
            wiped = engine.WipeFile(path, TVidozad::kModeNoPass, true, reason);
        }
        EXPECT_EQ(wiped, c.expected == WipeFailure::None);
        EXPECT_EQ(reason.failure, c.expected);
        EXPECT_EQ(reason.systemCode, c.systemCode);
#ifndef _WIN32
        ::chmod(dir.file("closed").c_str(), 0755);
#endif
    }
}

// Windows: the attribute belongs to the file and all its names. The name goes, the other name keeps the attribute
// and the content (shared content is never overwritten or cut).
TEST(WipeFile, AReadOnlyFileWithASecondNameGoesAndTheOtherNameKeepsItsProtection) {
    for (const std::uint8_t mode : {TVidozad::kModeNoPass, TVidozad::kModeThrice}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir dir;
        WriteFile(dir.file("ro"), "shared content");
        ASSERT_TRUE(MakeHardLink(dir.file("ro"), dir.file("other")));
        ASSERT_TRUE(platform::RemoveOwnerWritePermission(dir.file("ro")));
        TVidozad engine;
        engine.RandomRename = true;
        WipeReason reason;
        EXPECT_TRUE(engine.WipeFile(dir.file("ro"), mode, true, reason));
        EXPECT_EQ(reason.failure, WipeFailure::None);
        EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"other"});
        const auto other = platform::QueryEntry(dir.file("other"));
        ASSERT_TRUE(other);
        EXPECT_FALSE(other->ownerWritable);
        EXPECT_EQ(other->linkCount, 1u);
        EXPECT_EQ(ReadFile(dir.file("other")), "shared content");
    }
}

TEST(WipeFile, ANameHoldingANulDestroysNothing) {
    TempDir dir;
    WriteFile(dir.file("victim"), "precious");
    TVidozad engine;
    engine.RandomRename = true;
    WipeReason reason;
    EXPECT_FALSE(
        engine.WipeFile(dir.file("victim") + std::string(1, '\0') + ".txt", TVidozad::kModeOnce, true, reason));
    EXPECT_EQ(reason.failure, WipeFailure::Missing);
    EXPECT_EQ(reason.systemCode, 0);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"victim"});
    EXPECT_EQ(ReadFile(dir.file("victim")), "precious");
}

TEST(WipeReasonText, PlainWordsForEveryReason) {
    // The system's words for its own codes follow the reason, with the code.
#ifdef _WIN32
    const int denied = ERROR_ACCESS_DENIED, refused = ERROR_WRITE_PROTECT, full = ERROR_DISK_FULL;
#else
    const int denied = EACCES, refused = EPERM, full = EFBIG;
#endif
    const auto words = [](int code) {
        return " (" + platform::SystemErrorText(code) + ", " + std::to_string(code) + ")";
    };
    const std::pair<WipeReason, std::string> table[] = {
        {{WipeFailure::None, 0}, ""},
        {{WipeFailure::Missing, 0}, "原因: 文件不存在"},
        {{WipeFailure::Folder, 0}, "原因: 这是一个文件夹, 文件夹不会被删除"},
        {{WipeFailure::NotRegularFile, 0}, "原因: 不是普通文件"},
        {{WipeFailure::Locked, 0}, "原因: 文件被另一个程序锁定"},
        {{WipeFailure::FolderDenied, denied}, "原因: 文件夹拒绝了删除的权限" + words(denied)},
        {{WipeFailure::FolderDenied, 0}, "原因: 文件夹拒绝了删除的权限"},
        {{WipeFailure::DeleteRefused, refused}, "原因: 系统拒绝删除" + words(refused)},
        {{WipeFailure::FillPassFailed, full}, "原因: 覆盖写入失败" + words(full)},
        {{WipeFailure::StillThere, 0}, "原因: 删除后该名称仍指向一个文件"},
        {{WipeFailure::Unexpected, 0}, "原因: 处理时发生意外错误"},
        {{WipeFailure::LengthChanged, 0}, "原因: 覆盖期间文件长度被改变, 覆盖失败"},
    };
    for (const auto& [reason, text] : table) EXPECT_EQ(WipeReasonText(reason), text);
#ifdef _WIN32
    EXPECT_FALSE(platform::SystemErrorText(ERROR_DISK_FULL).empty());
    EXPECT_NE(platform::SystemErrorText(ERROR_DISK_FULL), platform::SystemErrorText(ERROR_ACCESS_DENIED));
#else
    EXPECT_EQ(platform::SystemErrorText(EACCES), std::strerror(EACCES));
#endif
}

}  // namespace
}  // namespace blanq
