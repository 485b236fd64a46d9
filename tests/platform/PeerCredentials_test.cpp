#include "platform/PeerCredentials.h"
#include "platform/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "support/DieWithTest.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace blanq::platform {
namespace {

using test::ScopedEnvironmentVariable;
using test::TempDir;

constexpr uid_t kOtherUser = 65534;  // nobody

// A descriptor closed with the object.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        // A call that failed leaves -1 here, and then there is nothing to close.
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same number a second time, when it may already belong to another open
    // file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The permission bits of the path itself: lstat does not follow a symbolic link. The mask 07777
// keeps the sticky, setuid and setgid bits, so 01777 is not mistaken for 0777. A path that cannot
// be examined gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and its last byte is never written, so the path stays
    // terminated. A longer path is cut off.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

TEST(PeerIsThisUser, TellsThisUserAtTheOtherEndOfAConnection) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const Fd a(pair[0]), b(pair[1]);
    // The whole optional is compared, because one that holds false would still count as true in a
    // plain condition.
    EXPECT_EQ(PeerIsThisUser(a.fd), std::optional<bool>(true));
    EXPECT_EQ(PeerIsThisUser(b.fd), std::optional<bool>(true));
}

// A pipe, a socket that was never connected and an invalid descriptor all give the empty answer,
// not false.
TEST(PeerIsThisUser, IsEmptyForWhatIsNoConnectedSocket) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const Fd r(pipeFds[0]), w(pipeFds[1]);
    const Fd unconnected(::socket(AF_UNIX, SOCK_STREAM, 0));
    EXPECT_EQ(PeerIsThisUser(r.fd), std::nullopt);
    EXPECT_EQ(PeerIsThisUser(unconnected.fd), std::nullopt);
    EXPECT_EQ(PeerIsThisUser(-1), std::nullopt);
}

// The user is the one who connected, not whoever holds the descriptor later.
TEST(PeerIsThisUser, RecordsTheUserWhoConnected) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    TempDir dir(2, true);  // room for the socket "/s" in a local socket's address, and the other user reaches it
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    const std::string path = dir.file("s");
    const Fd server(::socket(AF_UNIX, SOCK_STREAM, 0));
    const sockaddr_un address = AddressOf(path);
    ASSERT_EQ(::bind(server.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    ASSERT_EQ(::listen(server.fd, 1), 0);

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A change of user clears the request to die with the parent: it is made as that user.
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
        test::DieWithParent(parent);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        char byte = 0;
        (void)::read(fd, &byte, 1);  // stays until the test has looked
        ::_exit(0);
    }
    {
        // A child that could not connect ends: the wait for it is bounded.
        pollfd incoming{server.fd, POLLIN, 0};
        ASSERT_EQ(::poll(&incoming, 1, test::kPatienceMs), 1);
        const Fd accepted(::accept(server.fd, nullptr, nullptr));
        EXPECT_EQ(PeerIsThisUser(accepted.fd), std::optional<bool>(false));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(EnsurePrivateFolder, CreatesOrTightensAFolderOfThisUser) {
    TempDir dir;
    const std::string created = dir.file("new");
    ASSERT_TRUE(EnsurePrivateFolder(created));
    EXPECT_EQ(ModeOf(created), 0700u);
    EXPECT_TRUE(EnsurePrivateFolder(created)) << "an existing private folder serves again";

    const std::string loose = dir.file("loose");
    ASSERT_EQ(::mkdir(loose.c_str(), 0777), 0);
    // The umask trims the mode given to mkdir but not the one given to chmod, so the folder really
    // starts at 01777. Both the access of others and the sticky bit must go to reach 0700.
    ASSERT_EQ(::chmod(loose.c_str(), 01777), 0);
    ASSERT_TRUE(EnsurePrivateFolder(loose));
    EXPECT_EQ(ModeOf(loose), 0700u);
}

TEST(EnsurePrivateFolder, RefusesWhatItCannotTrust) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("target").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("target", dir.file("link").c_str()), 0);
    test::WriteFile(dir.file("file"), "x");
    struct Case {
        const char* name;
        std::string path;
    };
    for (const Case& c :
         {Case{"a symbolic link to a folder", dir.file("link")}, Case{"a regular file", dir.file("file")},
          Case{"a folder whose parent is missing", dir.file("missing/sub")}, Case{"no path", ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(EnsurePrivateFolder(c.path));
    }
    EXPECT_EQ(ModeOf(dir.file("target")), 0700u);
}

TEST(EnsurePrivateFolder, RefusesAFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    TempDir dir;
    const std::string planted = dir.file("planted");
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    ASSERT_EQ(::chown(planted.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(EnsurePrivateFolder(planted));
}

// The folder the system makes for this user's session, when this machine has one.
std::optional<std::string> SystemSessionFolder() {
    const std::string folder = "/run/user/" + std::to_string(::geteuid());
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
    return folder;
}

TEST(PrivateRuntimeFolder, LivesInTheSessionFolderElseInTheCacheFolderNamedForTheHost) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // The folders lie where the cache folder's entries of 40 bytes fit, however deep the temporary folder is.
    const std::string cacheFolder = std::string("/cache/blanq-") + host;
    if (cacheFolder.size() + 41 + 18 > kMaxLocalSocketPath)
        GTEST_SKIP() << "this machine's name leaves no room for a socket in the cache folder";
    TempDir dir(cacheFolder.size() + 41);
    const std::string runtime = dir.file("run");
    const std::string cache = dir.file("cache");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const ScopedEnvironmentVariable cacheHome("XDG_CACHE_HOME", cache);
    const auto system = SystemSessionFolder();
    const std::string fallback = system ? *system + "/blanq" : cache + "/blanq-" + host;
    // Entries of this length just fit below the fallback.
    const std::size_t entry = kMaxLocalSocketPath - fallback.size() - 1;
    {
        const ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(PrivateRuntimeFolder("blanq"), std::optional<std::string>(runtime + "/blanq"));
        EXPECT_EQ(ModeOf(runtime + "/blanq"), 0700u);
    }
    {
        const ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(PrivateRuntimeFolder("blanq"), std::optional<std::string>(fallback));
        EXPECT_EQ(ModeOf(fallback), 0700u);
        // The cache folder is made as the XDG rules make it, for this user alone.
        if (!system) {
            EXPECT_EQ(ModeOf(cache), 0700u);
        }
    }
    {
        const ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", dir.file("missing"));
        EXPECT_EQ(PrivateRuntimeFolder("blanq"), std::optional<std::string>(fallback));
    }
    {
        // A session folder in which the socket's path would not fit the system's limit is passed over: one byte
        // longer than the fallback.
        std::string deep = runtime + "/d";
        while ((deep + "/blanq").size() <= fallback.size()) deep += 'd';
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
        const ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", deep);
        EXPECT_EQ(PrivateRuntimeFolder("blanq", entry), std::optional<std::string>(fallback));
        EXPECT_EQ(PrivateRuntimeFolder("blanq", 0), std::optional<std::string>(deep + "/blanq"));
        // Where none fits, there is none.
        const std::string deepCache = dir.file(std::string(100, 'c'));
        const ScopedEnvironmentVariable longCache("XDG_CACHE_HOME", deepCache);
        if (!system) {
            EXPECT_FALSE(PrivateRuntimeFolder("blanq", entry));
        }
    }
    EXPECT_FALSE(PrivateRuntimeFolder("a/b"));
}

// Another user can make folders in the temporary folder before this one starts; nothing there is ever used.
TEST(PrivateRuntimeFolder, NoFolderAnotherUserCouldMakeFirstIsUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    TempDir dir(48);  // room for the cache folder's copies' folder, named for the host
    const std::string runtime = dir.file("run");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0777), 0);
    ASSERT_EQ(::chown(runtime.c_str(), kOtherUser, kOtherUser), 0);
    const std::string tmp = dir.file("tmp");
    ASSERT_EQ(::mkdir(tmp.c_str(), 01777), 0);
    const std::string squatted = tmp + "/blanq-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(squatted.c_str(), 0777), 0);
    ASSERT_EQ(::chown(squatted.c_str(), kOtherUser, kOtherUser), 0);
    const ScopedEnvironmentVariable tmpdir("TMPDIR", tmp);
    const ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", runtime);
    const ScopedEnvironmentVariable cacheHome("XDG_CACHE_HOME", dir.file("cache"));
    const auto folder = PrivateRuntimeFolder("blanq");
    ASSERT_TRUE(folder);
    EXPECT_NE(folder->rfind(runtime, 0), 0u);
    EXPECT_NE(folder->rfind(tmp, 0), 0u);
    EXPECT_EQ(ModeOf(*folder), 0700u);
}

TEST(ExclusiveFileLock, AdmitsOneHolderAtATime) {
    TempDir dir;
    const std::string path = dir.file("lock");
    {
        auto held = ExclusiveFileLock::Acquire(path);
        ASSERT_TRUE(held);
        EXPECT_EQ(ModeOf(path), 0600u);
        // The second attempt comes from the same process and must still fail. POSIX record locks
        // taken with fcntl would let it through, as they belong to the process.
        EXPECT_FALSE(ExclusiveFileLock::TryAcquire(path));
        // Moving the lock keeps it held.
        ExclusiveFileLock moved = std::move(*held);
        // Destroys the object that was moved from, which must not release the lock. The lock goes
        // with "moved" at the end of the block.
        held.reset();
        EXPECT_FALSE(ExclusiveFileLock::TryAcquire(path));
    }
    EXPECT_TRUE(ExclusiveFileLock::TryAcquire(path));
    EXPECT_FALSE(ExclusiveFileLock::Acquire(dir.file("missing/lock")));
}

TEST(ExclusiveFileLock, IsFreeAgainWhenItsHolderDies) {
    TempDir dir;
    const std::string path = dir.file("lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        test::DieWithParent(parent);
        const auto held = ExclusiveFileLock::Acquire(path);
        const char byte = held ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, 'y');
    EXPECT_FALSE(ExclusiveFileLock::TryAcquire(path));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(ExclusiveFileLock::TryAcquire(path));
}

}  // namespace
}  // namespace blanq::platform
