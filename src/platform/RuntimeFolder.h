// A folder of this user's session for files that must not outlive it or be seen by others (the meeting point of the
// program's copies), and a lock that lets those copies take turns.
#pragma once

#include <optional>
#include <string>

namespace blanq::platform {

// Makes sure path is a folder that only this user may enter: creates it (one level) when absent, tightens its
// permissions to the owner alone when they are looser. False when it cannot be had that way: the path is a symbolic
// link or no folder, or the folder belongs to another user.
bool EnsurePrivateFolder(const std::string& path);

// The private folder of this user's session named name: a subfolder of $XDG_RUNTIME_DIR when that is set and
// belongs to this user, else name + "-" + the user id in the temporary folder ($TMPDIR or /tmp). Empty when neither
// can be made private.
std::optional<std::string> PrivateRuntimeFolder(const std::string& name);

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
