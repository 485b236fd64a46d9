#include "platform/FolderHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>

#include "platform/posix/FileSystemShared.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace blanq::platform {
namespace {

// A name with a NUL byte would end there for the system and name another file.
bool Usable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

// One entry of a folder: a name without a delimiter.
bool UsableName(const std::string& name) { return Usable(name) && name.find('/') == std::string::npos; }

// A path without a folder part lies in the working folder.
std::string FolderPath(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

std::int64_t Nanoseconds(const struct statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Every field of the identity, read in one call; empty when nothing is there or the entry is not of the kind asked
// for (a folder, or anything but a folder).
std::optional<EntryIdentity> IdentityOf(int dirFd, const char* path, int flags, bool folder) {
    struct statx sx {};
    if (::statx(dirFd, path, flags | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_CTIME | STATX_BTIME, &sx) == 0) {
        if (S_ISDIR(sx.stx_mode) != folder) return std::nullopt;
        EntryIdentity identity;
        identity.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        identity.inode = sx.stx_ino;
        identity.size = sx.stx_size;
        identity.changedNs = Nanoseconds(sx.stx_ctime);
        if (sx.stx_mask & STATX_BTIME) {
            identity.hasBirth = true;
            identity.birthNs = Nanoseconds(sx.stx_btime);
        }
        return identity;
    }
    if (errno != ENOSYS) return std::nullopt;
    // A kernel without statx: no birth time.
    struct stat st {};
    if (::fstatat(dirFd, path, &st, flags) != 0 || S_ISDIR(st.st_mode) != folder) return std::nullopt;
    EntryIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::uint64_t>(st.st_size);
    identity.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return identity;
}

constexpr unsigned long kMsdosMagic = 0x4d44;      // vfat, msdos
constexpr unsigned long kExfatMagic = 0x2011BAB0;  // exFAT

// vfat and exFAT make up an inode number whenever they read an entry from the disk: once the system has let go of
// it (memory is short, the caches are dropped), the same file comes back with another number.
bool KeepsInodeNumbers(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type != kMsdosMagic && type != kExfatMagic;
}

// The entry identified then is the entry found now. Where inode numbers are kept, the inode and the birth time say
// so; elsewhere the birth time, and the change time with a file's length (a folder's length grows with its entries).
bool SameEntry(const EntryIdentity& then, const EntryIdentity& now, bool inodesKept, bool folder) {
    if (then.device != now.device) return false;
    if (then.hasBirth && now.hasBirth && then.birthNs != now.birthNs) return false;
    if (inodesKept) return then.inode == now.inode;
    if (folder && then.hasBirth && now.hasBirth) return true;
    return then.changedNs == now.changedNs && (folder || then.size == now.size);
}

}  // namespace

std::optional<FolderIdentity> IdentifyFolder(const std::string& folder) {
    const std::string path = FolderPath(folder);
    if (!Usable(path)) return std::nullopt;
    return IdentityOf(AT_FDCWD, path.c_str(), 0, true);
}

std::optional<EntryIdentity> IdentifyFile(const std::string& path) {
    if (!Usable(path)) return std::nullopt;
    return IdentityOf(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, false);
}

// ---- FolderHandle ----

FolderOpenResult FolderHandle::Open(const std::string& folder, const FolderIdentity& identity, FolderHandle& out) {
    out.Close();
    const std::string path = FolderPath(folder);
    if (!Usable(path)) return FolderOpenResult::Missing;
    // O_PATH: the folder is only walked from, never read, so a folder its user may enter but not list serves too.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FolderOpenResult::Missing;
    const auto now = IdentityOf(fd, "", AT_EMPTY_PATH, true);
    if (!now || !SameEntry(identity, *now, KeepsInodeNumbers(fd), true)) {
        ::close(fd);
        return FolderOpenResult::Changed;
    }
    out.handle_ = fd;
    return FolderOpenResult::Opened;
}

std::optional<EntryStatus> FolderHandle::QueryEntry(const std::string& name) const {
    struct stat st {};
    if (!IsOpen() || !UsableName(name) || ::fstatat(handle_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    EntryStatus status = posix::EntryStatusOf(st);
    if (status.kind == EntryKind::Symlink) {
        struct stat target {};
        status.linksToDirectory = ::fstatat(handle_, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    return status;
}

void FolderHandle::Close() {
    if (IsOpen()) {
        ::close(handle_);
        handle_ = kNoNativeHandle;
    }
}

// ---- FolderEntry ----

FileResult<> FolderEntry::Open(const FolderHandle& folder, const std::string& name, FolderEntry& out) {
    out.Close();
    if (!folder.IsOpen() || !UsableName(name)) return posix::FailureOfCode(ENOENT);
    // O_PATH opens nothing for I/O, so a FIFO cannot block and a device is not woken; O_NOFOLLOW opens a link as
    // the link.
    const int fd = ::openat(folder.Native(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return posix::FailureOfCode(errno);
    out.folder_ = folder.Native();
    out.handle_ = fd;
    out.name_ = name;
    return {};
}

std::optional<EntryStatus> FolderEntry::Status() const {
    struct stat st {};
    if (!IsOpen() || ::fstat(handle_, &st) != 0) return std::nullopt;
    return posix::EntryStatusOf(st);
}

bool FolderEntry::Is(const EntryIdentity& identity) const {
    if (!IsOpen()) return false;
    const auto now = IdentityOf(handle_, "", AT_EMPTY_PATH, false);
    return now && SameEntry(identity, *now, KeepsInodeNumbers(handle_), false);
}

bool FolderEntry::StillNamed() const {
    // The entry is held open, so its inode number stays what it is, on every file system.
    struct stat held {};
    struct stat named {};
    return IsOpen() && ::fstat(handle_, &held) == 0 &&
           ::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool FolderEntry::AddOwnerWritePermissionToSoleName() {
    struct stat st {};
    if (!IsOpen() || ::fstat(handle_, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
    if (st.st_mode & S_IWUSR) return true;
    // Through the descriptor itself: fchmodat by name would follow a link put in the file's place (before Linux 6.6
    // it has no flag against that).
    return posix::ChangePermissionsOfPathFd(handle_, (st.st_mode & 07777) | S_IWUSR, folder_, name_);
}

bool FolderEntry::RemoveOwnerWritePermission() {
    struct stat st {};
    if (!IsOpen() || ::fstat(handle_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!(st.st_mode & S_IWUSR)) return true;
    return posix::ChangePermissionsOfPathFd(handle_, (st.st_mode & 07777) & ~static_cast<mode_t>(S_IWUSR), folder_,
                                            name_);
}

FileResult<> FolderEntry::RenameNoReplace(const std::string& newName) {
    if (!IsOpen() || !UsableName(newName)) return posix::FailureOfCode(ENOENT);
    const char* from = name_.c_str();
    const char* to = newName.c_str();
    if (::syscall(SYS_renameat2, folder_, from, folder_, to, RENAME_NOREPLACE) == 0) {
        name_ = newName;
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return posix::FailureOfCode(errno);
    // The file system cannot refuse to replace: a hard link can, and the old name then goes. linkat without
    // AT_SYMLINK_FOLLOW links a link as the link.
    if (::linkat(folder_, from, folder_, to, 0) != 0) return posix::FailureOfCode(errno);
    if (::unlinkat(folder_, from, 0) != 0) {
        const FileFailure failure = posix::FailureOfCode(errno);
        ::unlinkat(folder_, to, 0);
        return failure;
    }
    name_ = newName;
    return {};
}

FileResult<> FolderEntry::Remove() {
    if (!IsOpen()) return posix::FailureOfCode(ENOENT);
    FileResult<> removed;
    if (::unlinkat(folder_, name_.c_str(), 0) != 0) removed = posix::FailureOfCode(errno);
    Close();
    return removed;
}

void FolderEntry::Close() {
    if (IsOpen()) ::close(handle_);
    handle_ = kNoNativeHandle;
    folder_ = kNoNativeHandle;
}

}  // namespace blanq::platform
