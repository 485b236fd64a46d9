// The meeting point of the program's copies on Windows: the private folder, the lock that gives them turns, and
// the user at the other end of a local connection (a named pipe).
#include <windows.h>
#include <sddl.h>

#include "platform/PeerCredentials.h"
#include "platform/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32/WideText.h"
#include "support/TempDir.h"

namespace blanq::platform {
namespace {

using test::TempDir;

// The failure value has every bit set, the folder bit included, so it must be ruled out before
// that bit is tested.
bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(win32::SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(EnsurePrivateFolder, MakesTheFolderAndTakesItAgain) {
    TempDir dir;
    const std::string folder = dir.file("meeting");
    EXPECT_TRUE(EnsurePrivateFolder(folder));
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_TRUE(EnsurePrivateFolder(folder));

    test::WriteFile(dir.file("plain"), "x");
    EXPECT_FALSE(EnsurePrivateFolder(dir.file("plain")));
    // Only the last folder of a path is made; a missing parent is a refusal.
    EXPECT_FALSE(EnsurePrivateFolder(dir.file("missing\\meeting")));
    EXPECT_FALSE(EnsurePrivateFolder(""));
}

TEST(PrivateRuntimeFolder, LivesInTheUsersTemporaryFolder) {
    // The buffer is zeroed and one character longer than the length given to the call, so the text
    // always ends in a null.
    wchar_t buffer[MAX_PATH + 2] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, buffer), 0u);
    std::string temporary = win32::Narrow(buffer);
    // Windows returns this path with a closing backslash. It is taken off so that the expected
    // path below has just one before the name.
    if (!temporary.empty() && temporary.back() == '\\') temporary.pop_back();

    // This makes a folder in the user's real temporary folder, not in a TempDir, so the test
    // removes it itself.
    const auto folder = PrivateRuntimeFolder("blanq-test-meeting");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, temporary + "\\blanq-test-meeting");
    EXPECT_TRUE(IsFolder(*folder));
    ::RemoveDirectoryW(win32::SystemPath(*folder).c_str());

    // The name must be one plain folder name: not empty, without either slash, and without a
    // colon, since "c:x" would be a path relative to drive C.
    for (const char* name : {"", "a\\b", "a/b", "c:x"}) EXPECT_FALSE(PrivateRuntimeFolder(name)) << name;
}

TEST(ExclusiveFileLock, AdmitsOneHolderAtATime) {
    TempDir dir;
    const std::string path = dir.file("lock");
    {
        auto held = ExclusiveFileLock::Acquire(path);
        ASSERT_TRUE(held);
        // Starts at the opposite of the expected answer, so the check holds only if TryAcquire
        // sets it. The later call that succeeds starts from true for the same reason.
        bool byAnother = false;
        EXPECT_FALSE(ExclusiveFileLock::TryAcquire(path, &byAnother));
        EXPECT_TRUE(byAnother);
        // Moving the lock keeps it held.
        ExclusiveFileLock moved = std::move(*held);
        // The emptied source is destroyed while "moved" lives on, and the lock must outlast it.
        held.reset();
        EXPECT_FALSE(ExclusiveFileLock::TryAcquire(path));
    }
    bool byAnother = true;
    EXPECT_TRUE(ExclusiveFileLock::TryAcquire(path, &byAnother));
    EXPECT_FALSE(byAnother);
    EXPECT_FALSE(ExclusiveFileLock::Acquire(dir.file("missing\\lock")));
    // The flag tells a lock held elsewhere, where trying again may help, from a path that cannot
    // be locked at all. Here the attempt fails and the flag stays false.
    EXPECT_FALSE(ExclusiveFileLock::TryAcquire(dir.path(), &byAnother)) << "a folder is no lock file";
    EXPECT_FALSE(byAnother);
}

// Named pipes are the machine's: the name says whose copies meet there.
TEST(InstanceChannelName, IsAPipeNamedForThisUser) {
    const auto name = InstanceChannelName("C:\\ignored", "0123abcd");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->rfind("\\\\.\\pipe\\blanq-S-1-", 0), 0u) << *name;
    EXPECT_EQ(name->substr(name->size() - 9), "-0123abcd");
}

// Whether the system refuses a second first instance of a pipe; Wine 8 takes the flag and ignores it.
bool SystemKeepsFirstPipeInstance() {
    const std::wstring name = L"\\\\.\\pipe\\blanq-test-probe-" + std::to_wstring(::GetCurrentProcessId());
    const auto make = [&name] {
        return ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE, PIPE_TYPE_BYTE,
                                  PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    };
    const HANDLE first = make();
    const HANDLE second = make();
    const bool kept = first != INVALID_HANDLE_VALUE && second == INVALID_HANDLE_VALUE;
    if (second != INVALID_HANDLE_VALUE) ::CloseHandle(second);
    if (first != INVALID_HANDLE_VALUE) ::CloseHandle(first);
    return kept;
}

#define SKIP_WITHOUT_FIRST_PIPE_INSTANCE()                                                                  \
    if (!SystemKeepsFirstPipeInstance())                                                                    \
    GTEST_SKIP() << "Wine stub: CreateNamedPipeW ignores FILE_FLAG_FIRST_PIPE_INSTANCE and makes a second " \
                    "instance of an existing pipe"

TEST(ChannelClaim, HoldsTheNameAgainstAnyoneWhoComesLater) {
    SKIP_WITHOUT_FIRST_PIPE_INSTANCE();
    const std::string name = "\\\\.\\pipe\\blanq-test-claim-" + std::to_string(::GetCurrentProcessId());
    {
        auto claim = ChannelClaim::Claim(name);
        ASSERT_TRUE(claim);
        EXPECT_FALSE(ChannelClaim::Claim(name));
    }
    // Gone with its holder: the name can be had again.
    EXPECT_TRUE(ChannelClaim::Claim(name));
}

// A pipe someone made first, open to everybody (what another user's program would leave for ours to join), is never
// taken for the copies' own.
TEST(ChannelClaim, NeverJoinsAPipeSomeoneElseMadeFirst) {
    SKIP_WITHOUT_FIRST_PIPE_INSTANCE();
    const std::string name = "\\\\.\\pipe\\blanq-test-foreign-" + std::to_string(::GetCurrentProcessId());
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;FA;;;WD)", SDDL_REVISION_1, &open, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, open, FALSE};
    const HANDLE foreign = ::CreateNamedPipeW(win32::Widen(name).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                              PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes);
    ::LocalFree(open);
    ASSERT_NE(foreign, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ChannelClaim::Claim(name));
    ::CloseHandle(foreign);
}

TEST(PeerIsThisUser, TellsThisUserAtBothEndsOfANamedPipe) {
    // The process number keeps test runs at the same time from meeting on one pipe name.
    const std::wstring name = L"\\\\.\\pipe\\blanq-test-peer-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // Opening the name connects the client at once to the waiting instance, so the test needs no
    // ConnectNamedPipe and no second thread.
    const HANDLE client =
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    // The same call must work from either end: for the server's handle the peer is the client, and
    // for the client's handle it is the server.
    EXPECT_EQ(PeerIsThisUser(reinterpret_cast<std::intptr_t>(server)), std::optional<bool>(true));
    EXPECT_EQ(PeerIsThisUser(reinterpret_cast<std::intptr_t>(client)), std::optional<bool>(true));
    ::CloseHandle(client);
    ::CloseHandle(server);
}

TEST(PeerIsThisUser, IsEmptyForWhatIsNoPipe) {
    // 0 is the null handle and -1 has the value of INVALID_HANDLE_VALUE, the two results by which
    // Windows calls report failure.
    EXPECT_EQ(PeerIsThisUser(0), std::nullopt);
    EXPECT_EQ(PeerIsThisUser(-1), std::nullopt);
    TempDir dir;
    test::WriteFile(dir.file("plain"), "x");
    const HANDLE file = ::CreateFileW(win32::SystemPath(dir.file("plain")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // This handle is valid and open, so the empty answer comes from its being a disk file.
    EXPECT_EQ(PeerIsThisUser(reinterpret_cast<std::intptr_t>(file)), std::nullopt);
    ::CloseHandle(file);
}

}  // namespace
}  // namespace blanq::platform
