#include "platform/FileSystem.h"
#include "platform/posix/FileSystemShared.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/shared/FileSystemBackend.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace blanq::platform {
namespace {

EntryKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISLNK(mode)) return EntryKind::Symlink;
    if (S_ISFIFO(mode)) return EntryKind::Fifo;
    if (S_ISSOCK(mode)) return EntryKind::Socket;
    if (S_ISCHR(mode)) return EntryKind::CharDevice;
    if (S_ISBLK(mode)) return EntryKind::BlockDevice;
    return EntryKind::Other;
}

std::int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

EntryStatus StatusOf(const struct stat& st) {
    EntryStatus s;
    s.kind = KindOf(st.st_mode);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    s.linkCount = static_cast<std::uint64_t>(st.st_nlink);
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.modifiedNs = Nanoseconds(st.st_mtim);
    s.accessedNs = Nanoseconds(st.st_atim);
    s.changedNs = Nanoseconds(st.st_ctim);
    s.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    return s;
}

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

using backend::Unusable;
using backend::UnusableName;

FileError ErrorOf(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR: return FileError::NotFound;
        case EISDIR:
        case ENOTEMPTY: return FileError::Folder;
        case EACCES: return FileError::AccessDenied;
        case EWOULDBLOCK:
        // A program running from the file: the system refuses it to writers until the program ends.
        case ETXTBSY: return FileError::Locked;
        default: return FileError::Other;
    }
}

// The failure the call that just failed left in errno.
FileFailure Failed(int code = errno) { return FileFailure{ErrorOf(code), code}; }

// A check of the program's own found the entry unfit.
constexpr FileFailure kNotRegular{FileError::NotRegular, 0};

FileResult<> Done(int rc) { return rc == 0 ? FileResult<>() : FileResult<>(Failed()); }

std::string ProcSelfFd(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Opens the file an O_PATH descriptor refers to, for real I/O, without resolving the name again. The /proc entry
// is a link that leads straight to the inode, so it must be followed.
int ReopenPathDescriptor(int pathFd, int flags) { return ::open(ProcSelfFd(pathFd).c_str(), flags | O_CLOEXEC); }

ssize_t RetryingPwrite(int fd, const void* data, std::size_t size, off_t offset) {
    for (;;) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif

// fchmod does not accept O_PATH descriptors. fchmodat2 (Linux 6.6) changes the descriptor's own inode; before it, the
// /proc link names the very inode that was checked. A folder and name, where given, serve where neither is there (no
// /proc mounted): the name is opened without following a link and taken only when it is this very inode.
FileResult<> SetPermissionsOnPathFd(int pathFd, mode_t mode, int folderFd = -1, const char* name = nullptr) {
    // An older kernel, or a sandbox that refuses calls it does not know, answers the new call with an error of its
    // own: the /proc way then gives the true answer.
    if (::syscall(SYS_fchmodat2, pathFd, "", mode, AT_EMPTY_PATH) == 0) return {};
    if (::chmod(ProcSelfFd(pathFd).c_str(), mode) == 0) return {};
    if (errno != ENOENT || folderFd < 0 || !name) return Failed();
    struct stat wanted {};
    if (::fstat(pathFd, &wanted) != 0) return Failed();
    Descriptor fd(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return Failed();
    struct stat found {};
    if (::fstat(fd.get(), &found) != 0) return Failed();
    if (found.st_dev != wanted.st_dev || found.st_ino != wanted.st_ino) return kNotRegular;
    return Done(::fchmod(fd.get(), mode));
}

}  // namespace

namespace backend {

FileFailure UnusableName() { return FileFailure{FileError::NotFound, ENOENT}; }

}  // namespace backend

std::string SystemErrorText(int systemCode) {
    char buffer[256] = {};
    // The GNU form returns the text, which may or may not be the buffer.
    const char* text = ::strerror_r(systemCode, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

FileResult<EntryStatus> QueryEntry(const std::string& path) {
    if (Unusable(path)) return UnusableName();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Failed();
    EntryStatus status = StatusOf(st);
    if (status.kind == EntryKind::Symlink) {
        struct stat target {};
        status.linksToDirectory = ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    return status;
}

namespace {

// The entry itself, opened for its mode only (no I/O, a final link not followed), and what it is.
FileResult<struct stat> OpenEntry(const std::string& path, Descriptor& fd) {
    if (Unusable(path)) return UnusableName();
    fd.reset(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return Failed();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Failed();
    return st;
}

FileResult<> AddOwnerWrite(const std::string& path, bool soleNameOnly) {
    Descriptor fd;
    const auto st = OpenEntry(path, fd);
    if (!st) return st.failure();
    if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) return kNotRegular;
    if (soleNameOnly && (!S_ISREG(st->st_mode) || st->st_nlink != 1)) return kNotRegular;
    if (st->st_mode & S_IWUSR) return {};
    return SetPermissionsOnPathFd(fd.get(), (st->st_mode & 07777) | S_IWUSR);
}

}  // namespace

FileResult<> AddOwnerWritePermission(const std::string& path) { return AddOwnerWrite(path, false); }

FileResult<> AddOwnerWritePermissionToSoleName(const std::string& path) { return AddOwnerWrite(path, true); }

FileResult<> RemoveOwnerWritePermission(const std::string& path) {
    Descriptor fd;
    const auto st = OpenEntry(path, fd);
    if (!st) return st.failure();
    if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) return kNotRegular;
    if (!(st->st_mode & S_IWUSR)) return {};
    return SetPermissionsOnPathFd(fd.get(), (st->st_mode & 07777) & ~static_cast<mode_t>(S_IWUSR));
}

FileResult<> SetPermissions(const std::string& path, std::uint32_t permissions) {
    Descriptor fd;
    const auto st = OpenEntry(path, fd);
    if (!st) return st.failure();
    if (S_ISLNK(st->st_mode)) return kNotRegular;
    return SetPermissionsOnPathFd(fd.get(), static_cast<mode_t>(permissions & 07777));
}

FileResult<> RenameNoReplace(const std::string& from, const std::string& to) {
    if (Unusable(from) || Unusable(to)) return UnusableName();
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Failed();
    // The file system cannot refuse to replace: a hard link can, and the old name then goes.
    if (::link(from.c_str(), to.c_str()) != 0) return Failed();
    if (::unlink(from.c_str()) != 0) {
        const FileFailure failure = Failed();
        ::unlink(to.c_str());
        return failure;
    }
    return {};
}

FileResult<> RenameReplacing(const std::string& from, const std::string& to) {
    if (Unusable(from) || Unusable(to)) return UnusableName();
    return Done(::rename(from.c_str(), to.c_str()));
}

FileResult<> RemoveFile(const std::string& path) {
    if (Unusable(path)) return UnusableName();
    return Done(::unlink(path.c_str()));
}

FileResult<> RemoveFileIgnoringReadOnly(const std::string& path) { return RemoveFile(path); }

FileResult<> MakeDirectory(const std::string& path) {
    if (Unusable(path)) return UnusableName();
    return Done(::mkdir(path.c_str(), 0777));
}

FileResult<> RemoveEmptyDirectory(const std::string& path) {
    if (Unusable(path)) return UnusableName();
    return Done(::rmdir(path.c_str()));
}

FileResult<std::vector<std::string>> ListDirectory(const std::string& path) {
    if (Unusable(path)) return UnusableName();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return Failed();
    std::vector<std::string> names;
    while (const struct dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    if (Unusable(path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::access(path.c_str(), X_OK) != 0) return false;
    // What the system's exec accepts: an ELF image, or a script that names its interpreter.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return false;
    char head[4] = {};
    ssize_t n;
    do {
        n = ::pread(fd.get(), head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    if (n >= 4 && std::memcmp(head,
                              "\x7f"
                              "ELF",
                              4) == 0)
        return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

FileResult<std::string> CurrentDirectory() {
    std::vector<char> buffer(4096);
    for (int i = 0; i < 8; ++i) {
        if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        if (errno != ERANGE) return Failed();
        buffer.resize(buffer.size() * 2);
    }
    return Failed(ENAMETOOLONG);
}

// ---- ExclusiveWritableFile ----

namespace {

// The regular file an O_PATH descriptor refers to, opened for writing and locked. Without /proc the file is opened by
// its name again (path, or name relative to folderFd), still without following a link, and taken only when it is the
// same file.
FileResult<> OpenWriterOf(int pathFd, const std::string* path, int folderFd, const char* name, int& out) {
    struct stat before {};
    if (::fstat(pathFd, &before) != 0) return Failed();
    if (!S_ISREG(before.st_mode)) return kNotRegular;

    const int ioFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY;
    Descriptor fd(ReopenPathDescriptor(pathFd, ioFlags));
    if (!fd.valid() && errno == ENOENT) {
        // No /proc. The name is looked at first: only a regular file that is this one is opened for writing, so a
        // FIFO or device put in its place meanwhile is not woken.
        struct stat named {};
        const bool relative = folderFd >= 0 && name;
        if (relative && ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(named.st_mode) || named.st_dev != before.st_dev || named.st_ino != before.st_ino)
                return kNotRegular;
            fd.reset(::openat(folderFd, name, ioFlags | O_NOFOLLOW | O_CLOEXEC));
        } else if (!relative && path) {
            fd.reset(::open(path->c_str(), ioFlags | O_NOFOLLOW | O_CLOEXEC));
        } else {
            errno = ENOENT;
        }
    }
    if (!fd.valid()) {
        // Opening for writing: a refusal of the medium is one of access, and a link met on the way is no file.
        const int code = errno;
        if (code == EPERM || code == EROFS) return FileFailure{FileError::AccessDenied, code};
        if (code == ELOOP) return FileFailure{FileError::NotRegular, code};
        return Failed(code);
    }
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) return Failed();
    if (!S_ISREG(after.st_mode) || after.st_dev != before.st_dev || after.st_ino != before.st_ino) return kNotRegular;
    // A file system without flock (some network ones) cannot hold such a lock for anyone else either.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return Failed();
    // Programs lock files in two ways that do not see each other: flock, and record locks through fcntl (SQLite,
    // office suites). A record lock over the whole file, tied to this descriptor, meets every record lock another
    // program holds on any part of it. A file system without record locks cannot have any to meet.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &whole) != 0 && (errno == EAGAIN || errno == EACCES))
        return FileFailure{FileError::Locked, errno};
    // Back to blocking writes: O_NONBLOCK only guarded the open. Of the flags F_SETFL can change, the open set no
    // other, so clearing them all needs no F_GETFL first (one system call less for every wiped file).
    ::fcntl(fd.get(), F_SETFL, 0);
    out = fd.release();
    return {};
}

}  // namespace

FileResult<> ExclusiveWritableFile::Open(const std::string& path, ExclusiveWritableFile& out) {
    out.Close();
    if (Unusable(path)) return UnusableName();
    // Look at the entry before anything is opened for writing: a FIFO opened for writing can block forever and a
    // device may act on being opened. O_PATH opens nothing for I/O and does not follow a final link.
    Descriptor pathFd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!pathFd.valid()) return Failed();
    return OpenWriterOf(pathFd.get(), &path, -1, nullptr, out.fd_);
}

FileResult<> ExclusiveWritableFile::OpenEntryHandle(NativeHandle entry, ExclusiveWritableFile& out) {
    out.Close();
    if (entry < 0) return Failed(EBADF);
    return OpenWriterOf(entry, nullptr, -1, nullptr, out.fd_);
}

FileResult<> ExclusiveWritableFile::OpenEntryInFolder(NativeHandle entry, NativeHandle folder, const std::string& name,
                                                      ExclusiveWritableFile& out) {
    out.Close();
    if (entry < 0) return Failed(EBADF);
    if (Unusable(name)) return UnusableName();
    return OpenWriterOf(entry, nullptr, folder, name.c_str(), out.fd_);
}

namespace {

FileResult<struct stat> StatusOfOpen(int fd) {
    if (fd < 0) return Failed(EBADF);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Failed();
    return st;
}

// Writes all of data at offset. A write that takes nothing without saying why counts as an I/O error.
FileResult<> WriteAllAt(int fd, const void* data, std::size_t size, off_t offset) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = RetryingPwrite(fd, bytes, size, offset);
        if (n < 0) return Failed();
        if (n == 0) return Failed(EIO);
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return {};
}

}  // namespace

FileResult<std::int64_t> ExclusiveWritableFile::Length() const {
    const auto st = StatusOfOpen(fd_);
    if (!st) return st.failure();
    return static_cast<std::int64_t>(st->st_size);
}

FileResult<std::uint64_t> ExclusiveWritableFile::LinkCount() const {
    const auto st = StatusOfOpen(fd_);
    if (!st) return st.failure();
    return static_cast<std::uint64_t>(st->st_nlink);
}

FileResult<> ExclusiveWritableFile::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
    if (fd_ < 0) return Failed(EBADF);
    if (offset < 0) return Failed(EINVAL);
    return WriteAllAt(fd_, data, size, static_cast<off_t>(offset));
}

void ExclusiveWritableFile::StartWriteBack(std::int64_t offset, std::int64_t size) {
    // Refusal (a file system without the call, a range past the end) only loses the head start.
    if (fd_ >= 0 && offset >= 0 && size > 0) ::sync_file_range(fd_, offset, size, SYNC_FILE_RANGE_WRITE);
}

FileResult<> ExclusiveWritableFile::Sync() {
    if (fd_ < 0) return Failed(EBADF);
    // The content and the length it is read back by; times and other metadata need not wait for the disk.
    return Done(::fdatasync(fd_));
}

FileResult<> ExclusiveWritableFile::SetLength(std::int64_t length) {
    if (fd_ < 0) return Failed(EBADF);
    if (length < 0) return Failed(EINVAL);
    for (;;) {
        if (::ftruncate(fd_, static_cast<off_t>(length)) == 0) return {};
        if (errno != EINTR) return Failed();
    }
}

void ExclusiveWritableFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing also releases the lock
        fd_ = -1;
    }
}

// ---- ReadableFile ----

FileResult<> ReadableFile::Open(const std::string& path) {
    Close();
    if (Unusable(path)) return UnusableName();
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return Failed();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Failed();
    if (S_ISDIR(st.st_mode)) return FileFailure{FileError::Folder, 0};
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    const int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    size_ = static_cast<std::uint64_t>(st.st_size);
    fd_ = fd.release();
    return {};
}

FileResult<std::size_t> ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (fd_ < 0) return Failed(EBADF);
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && done == 0) return Failed();
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void ReadableFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    size_ = 0;
}

namespace {

// The file itself rewritten: for a folder that takes no new file beside it. Only an existing regular file, never
// through a link; the length is cut to the new content after it is written.
FileResult<> RewriteInPlace(const std::string& path, std::string_view data) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return Failed();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Failed();
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    if (auto written = WriteAllAt(fd.get(), data.data(), data.size(), 0); !written) return written;
    if (::ftruncate(fd.get(), static_cast<off_t>(data.size())) != 0) return Failed();
    return Done(::close(fd.release()));
}

}  // namespace

FileResult<> ReplaceFileContent(const std::string& path, std::string_view data) {
    if (Unusable(path)) return UnusableName();
    const auto slash = path.rfind(kPathDelimiter);
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists) {
        // A file its owner made read-only is not to be written, not even by replacing it.
        if (!(old.st_mode & S_IWUSR)) return FileFailure{FileError::AccessDenied, EACCES};
        mode = old.st_mode & 07777;
    }

    // A hidden name beside the file; mkostemp picks one that does not exist yet.
    std::string temp = (slash == std::string::npos ? std::string() : folder) + backend::ReplacementPrefix(base) +
                       std::string(backend::kReplacementRandomLength, 'X');
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid()) {
        // Only a folder that refuses new files sends the data into the file itself; a full disk keeps the old
        // content whole instead.
        const FileFailure failure = Failed();
        const bool refused = failure.systemCode == EACCES || failure.systemCode == EPERM;
        if (refused && exists) return RewriteInPlace(path, data);
        return failure;
    }
    ::fchmod(fd.get(), mode);  // keeping the mode is a courtesy, not a condition
    FileResult<> done = WriteAllAt(fd.get(), data.data(), data.size(), 0);
    if (::close(fd.release()) != 0 && done) done = Failed();
    if (done && ::rename(temp.c_str(), path.c_str()) != 0) done = Failed();
    if (done) return done;
    ::unlink(temp.c_str());
    return done;
}

}  // namespace blanq::platform

// What the folder-relative calls share with the ones above.
namespace blanq::platform::posix {

EntryStatus EntryStatusOf(const struct stat& st) { return ::blanq::platform::StatusOf(st); }

FileFailure FailureOfCode(int code) { return FileFailure{ErrorOf(code), code}; }

bool ChangePermissionsOfPathFd(int pathFd, mode_t mode, int folderFd, const std::string& name) {
    return static_cast<bool>(SetPermissionsOnPathFd(pathFd, mode, folderFd, name.c_str()));
}

}  // namespace blanq::platform::posix
