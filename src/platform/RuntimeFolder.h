// A folder of this user's session for files that must not outlive it or be seen by others (the meeting point of the
// program's copies), and a lock that lets those copies take turns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace blanq::platform {

// Makes sure path is a folder that only this user may enter: creates it (one level) when absent, tightens its
// permissions to the owner alone when they are looser. False when it cannot be had that way: the path is a symbolic
// link or no folder, or the folder belongs to another user.
bool EnsurePrivateFolder(const std::string& path);

// The longest path of a local socket the system takes (the NUL of its address excluded).
inline constexpr std::size_t kMaxLocalSocketPath = 107;

// The private folder of this user's session named name, in which entries of up to entryLength bytes get a path of at
// most kMaxLocalSocketPath bytes. On Linux the first of these that belongs to this user and fits: a subfolder of
// $XDG_RUNTIME_DIR, of /run/user/<uid>, and else name + "-" + the host name in the user's cache folder
// ($XDG_CACHE_HOME or ~/.cache), so that a home shared by two machines keeps their copies apart. No folder anybody
// else may create is ever taken: another user who made one first would keep the copies from meeting. On Windows a
// subfolder of the user's temporary folder. Empty when none can be had.
std::optional<std::string> PrivateRuntimeFolder(const std::string& name, std::size_t entryLength = 0);

// Where the copies of one program of this user meet, given its private runtime folder and the program's identity:
// on POSIX the socket file identity + ".socket" in the folder; on Windows a named pipe, whose names belong to the
// whole machine and to no folder, so the name carries this user's security identifier:
// "\\.\pipe\blanq-<SID>-<identity>". Empty when the user cannot be told.
std::optional<std::string> InstanceChannelName(const std::string& folder, const std::string& identity);

// Holds a channel's name for this user while a server is set up to listen there. On Windows it creates the pipe's
// first instance (FILE_FLAG_FIRST_PIPE_INSTANCE, open to this user alone), so a pipe of that name that someone else
// created first is never joined; the server's own instances then keep the name once this one goes. POSIX has nothing
// to hold: the socket lies in the user's private folder.
class ChannelClaim {
public:
    // Empty when the name is taken already or cannot be had.
    static std::optional<ChannelClaim> Claim(const std::string& channelName);

    ChannelClaim(ChannelClaim&& other) noexcept;
    ChannelClaim& operator=(ChannelClaim&& other) noexcept;
    ChannelClaim(const ChannelClaim&) = delete;
    ChannelClaim& operator=(const ChannelClaim&) = delete;
    ~ChannelClaim();

private:
    explicit ChannelClaim(std::intptr_t handle) : handle_(handle) {}

    std::intptr_t handle_ = -1;
};

// An exclusive advisory lock on a file (created with owner-only access when absent), held for the life of the object
// and released by the system as well when the process ends, so a crashed holder never blocks anyone.
class ExclusiveFileLock {
public:
    // Waits until the lock is had. Empty when the file cannot be opened or locked.
    static std::optional<ExclusiveFileLock> Acquire(const std::string& path);
    // Takes the lock only when nobody holds it. held, when given, tells a lock another holds from a file that could
    // not be opened or locked at all.
    static std::optional<ExclusiveFileLock> TryAcquire(const std::string& path, bool* held = nullptr);

    ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    ~ExclusiveFileLock();

private:
    explicit ExclusiveFileLock(int descriptor) : descriptor_(descriptor) {}
    static std::optional<ExclusiveFileLock> Lock(const std::string& path, bool wait, bool* held);
    // Closes what Lock opened, which releases the lock.
    static void Release(int descriptor);

    int descriptor_ = -1;
};

}  // namespace blanq::platform
