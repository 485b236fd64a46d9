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

#include <algorithm>
#include <array>
#include <random>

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

// A name with a NUL byte would end there for the system and name another file.
bool Usable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

FileError ErrorOf(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR: return FileError::NotFound;
        case EISDIR:
        case ENOTEMPTY: return FileError::Folder;
        case EACCES: return FileError::AccessDenied;
        case EWOULDBLOCK: return FileError::Locked;
        default: return FileError::Other;
    }
}

void Report(FileFailure* failure, int code) {
    if (failure) *failure = FileFailure{ErrorOf(code), code};
}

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

// fchmod does not accept O_PATH descriptors; the /proc link names the very inode that was checked.
bool SetPermissionsOnPathFd(int pathFd, mode_t mode) { return ::chmod(ProcSelfFd(pathFd).c_str(), mode) == 0; }

}  // namespace

std::string SystemErrorText(int systemCode) {
    char buffer[256] = {};
    // The GNU form returns the text, which may or may not be the buffer.
    const char* text = ::strerror_r(systemCode, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

std::optional<EntryStatus> QueryEntry(const std::string& path) {
    struct stat st {};
    if (!Usable(path) || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    EntryStatus status = StatusOf(st);
    if (status.kind == EntryKind::Symlink) {
        struct stat target {};
        status.linksToDirectory = ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    return status;
}

namespace {

bool AddOwnerWrite(const std::string& path, bool soleNameOnly) {
    if (!Usable(path)) return false;
    Descriptor fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    if (soleNameOnly && (!S_ISREG(st.st_mode) || st.st_nlink != 1)) return false;
    if (st.st_mode & S_IWUSR) return true;
    return SetPermissionsOnPathFd(fd.get(), (st.st_mode & 07777) | S_IWUSR);
}

}  // namespace

bool AddOwnerWritePermission(const std::string& path) { return AddOwnerWrite(path, false); }

bool AddOwnerWritePermissionToSoleName(const std::string& path) { return AddOwnerWrite(path, true); }

bool RemoveOwnerWritePermission(const std::string& path) {
    if (!Usable(path)) return false;
    Descriptor fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    if (!(st.st_mode & S_IWUSR)) return true;
    return SetPermissionsOnPathFd(fd.get(), (st.st_mode & 07777) & ~static_cast<mode_t>(S_IWUSR));
}

bool SetPermissions(const std::string& path, std::uint32_t permissions) {
    if (!Usable(path)) return false;
    Descriptor fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    return SetPermissionsOnPathFd(fd.get(), static_cast<mode_t>(permissions & 07777));
}

bool RenameNoReplace(const std::string& from, const std::string& to, FileFailure* failure) {
    if (!Usable(from) || !Usable(to)) {
        Report(failure, ENOENT);
        return false;
    }
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        Report(failure, errno);
        return false;
    }
    // The file system cannot refuse to replace: a hard link can, and the old name then goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        Report(failure, errno);
        return false;
    }
    if (::unlink(from.c_str()) != 0) {
        Report(failure, errno);
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    return Usable(from) && Usable(to) && ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path, FileFailure* failure) {
    if (!Usable(path)) {
        Report(failure, ENOENT);
        return false;
    }
    if (::unlink(path.c_str()) == 0) return true;
    Report(failure, errno);
    return false;
}

bool MakeDirectory(const std::string& path) { return Usable(path) && ::mkdir(path.c_str(), 0777) == 0; }

bool RemoveEmptyDirectory(const std::string& path) { return Usable(path) && ::rmdir(path.c_str()) == 0; }

std::optional<std::vector<std::string>> ListDirectory(const std::string& path) {
    if (!Usable(path)) return std::nullopt;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const struct dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    if (!Usable(path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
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

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    for (int i = 0; i < 8; ++i) {
        if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

// ---- ExclusiveWritableFile ----

ExclusiveWritableFile::~ExclusiveWritableFile() { Close(); }

ExclusiveWritableFile::ExclusiveWritableFile(ExclusiveWritableFile&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

ExclusiveWritableFile& ExclusiveWritableFile::operator=(ExclusiveWritableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

namespace {

// The regular file an O_PATH descriptor refers to, opened for writing and locked. path, when given, is the name it
// was opened by: without /proc the file is opened by that name again, still without following a link, and checked to
// be the same file.
OpenForWriteResult OpenWriterOf(int pathFd, const std::string* path, int& out) {
    struct stat before {};
    if (::fstat(pathFd, &before) != 0) return OpenForWriteResult::Failed;
    if (!S_ISREG(before.st_mode)) return OpenForWriteResult::NotRegular;

    const int ioFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY;
    Descriptor fd(ReopenPathDescriptor(pathFd, ioFlags));
    if (!fd.valid() && errno == ENOENT && path) {
        // No /proc: open by name, still without following a link, then make sure it is the same file.
        fd.reset(::open(path->c_str(), ioFlags | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!fd.valid()) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return OpenForWriteResult::Denied;
        if (errno == ENOENT) return OpenForWriteResult::Missing;
        if (errno == ELOOP) return OpenForWriteResult::NotRegular;
        return OpenForWriteResult::Failed;
    }
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) return OpenForWriteResult::Failed;
    if (!S_ISREG(after.st_mode) || after.st_dev != before.st_dev || after.st_ino != before.st_ino)
        return OpenForWriteResult::NotRegular;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return OpenForWriteResult::Locked;
        return OpenForWriteResult::Failed;
    }
    // Programs lock files in two ways that do not see each other: flock, and record locks through fcntl (SQLite,
    // office suites). A record lock over the whole file, tied to this descriptor, meets every record lock another
    // program holds on any part of it. A file system without record locks cannot have any to meet.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &whole) != 0 && (errno == EAGAIN || errno == EACCES))
        return OpenForWriteResult::Locked;
    // Back to blocking writes: O_NONBLOCK only guarded the open. Of the flags F_SETFL can change, the open set no
    // other, so clearing them all needs no F_GETFL first (one system call less for every wiped file).
    ::fcntl(fd.get(), F_SETFL, 0);
    out = fd.release();
    return OpenForWriteResult::Opened;
}

}  // namespace

OpenForWriteResult ExclusiveWritableFile::Open(const std::string& path, ExclusiveWritableFile& out) {
    out.Close();
    if (!Usable(path)) return OpenForWriteResult::Missing;
    // Look at the entry before anything is opened for writing: a FIFO opened for writing can block forever and a
    // device may act on being opened. O_PATH opens nothing for I/O and does not follow a final link.
    Descriptor pathFd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!pathFd.valid()) {
        if (errno == ENOENT || errno == ENOTDIR) return OpenForWriteResult::Missing;
        if (errno == EACCES || errno == EPERM) return OpenForWriteResult::Denied;
        return OpenForWriteResult::Failed;
    }
    return OpenWriterOf(pathFd.get(), &path, out.fd_);
}

OpenForWriteResult ExclusiveWritableFile::OpenEntryHandle(NativeHandle entry, ExclusiveWritableFile& out) {
    out.Close();
    if (entry < 0) return OpenForWriteResult::Missing;
    return OpenWriterOf(entry, nullptr, out.fd_);
}

std::int64_t ExclusiveWritableFile::Length() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::uint64_t ExclusiveWritableFile::LinkCount() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_nlink);
}

bool ExclusiveWritableFile::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
    if (fd_ < 0 || offset < 0) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = RetryingPwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

void ExclusiveWritableFile::StartWriteBack(std::int64_t offset, std::int64_t size) {
    // Refusal (a file system without the call, a range past the end) only loses the head start.
    if (fd_ >= 0 && offset >= 0 && size > 0) ::sync_file_range(fd_, offset, size, SYNC_FILE_RANGE_WRITE);
}

bool ExclusiveWritableFile::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool ExclusiveWritableFile::SetLength(std::int64_t length) {
    if (fd_ < 0 || length < 0) return false;
    for (;;) {
        if (::ftruncate(fd_, static_cast<off_t>(length)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void ExclusiveWritableFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing also releases the lock
        fd_ = -1;
    }
}

// ---- ReadableFile ----

ReadableFile::~ReadableFile() { Close(); }

ReadableFile::ReadableFile(ReadableFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
    other.size_ = 0;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
        other.size_ = 0;
    }
    return *this;
}

bool ReadableFile::Open(const std::string& path) {
    Close();
    if (!Usable(path)) return false;
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    size_ = static_cast<std::uint64_t>(st.st_size);
    fd_ = fd.release();
    return true;
}

std::size_t ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (fd_ < 0) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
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

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize) {
    ReadableFile file;
    if (!file.Open(path) || file.Size() > maxSize) return std::nullopt;
    std::string data(static_cast<std::size_t>(file.Size()), '\0');
    const std::size_t n = file.ReadAt(0, data.data(), data.size());
    data.resize(n);
    return data;
}

namespace {

// A replacement is written beside its file under a hidden name: this prefix, then the six letters and digits that
// mkostemp puts in place of its template.
std::string ReplacementPrefix(const std::string& base) { return "." + base + "."; }
constexpr char kReplacementTemplate[] = "XXXXXX";

}  // namespace

namespace {

// Writes all of data from offset 0 on.
bool WriteAll(int fd, std::string_view data) {
    const char* bytes = data.data();
    std::size_t left = data.size();
    off_t offset = 0;
    while (left > 0) {
        const ssize_t n = RetryingPwrite(fd, bytes, left, offset);
        if (n <= 0) return false;
        bytes += n;
        left -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The file itself rewritten: for a folder that takes no new file beside it. Only an existing regular file, never
// through a link; the length is cut to the new content after it is written.
bool RewriteInPlace(const std::string& path, std::string_view data) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!WriteAll(fd.get(), data)) return false;
    if (::ftruncate(fd.get(), static_cast<off_t>(data.size())) != 0) return false;
    return ::close(fd.release()) == 0;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, std::string_view data) {
    if (!Usable(path)) return false;
    const auto slash = path.rfind(kPathDelimiter);
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists) {
        // A file its owner made read-only is not to be written, not even by replacing it.
        if (!(old.st_mode & S_IWUSR)) return false;
        mode = old.st_mode & 07777;
    }

    // A hidden name beside the file; mkostemp picks one that does not exist yet.
    std::string temp =
        (slash == std::string::npos ? std::string() : folder) + ReplacementPrefix(base) + kReplacementTemplate;
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid()) {
        // Only a folder that refuses new files sends the data into the file itself; a full disk keeps the old
        // content whole instead.
        const bool refused = errno == EACCES || errno == EPERM;
        return refused && exists && RewriteInPlace(path, data);
    }
    ::fchmod(fd.get(), mode);  // keeping the mode is a courtesy, not a condition
    bool ok = WriteAll(fd.get(), data);
    if (::close(fd.release()) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

void RemoveReplacementLeftovers(const std::string& path) {
    const auto slash = path.rfind(kPathDelimiter);
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return;
    const std::string prefix = ReplacementPrefix(base);
    const std::size_t randomPart = std::strlen(kReplacementTemplate);
    const std::optional<std::vector<std::string>> names = ListDirectory(folder.empty() ? std::string("/") : folder);
    if (!names) return;
    for (const std::string& name : *names) {
        // mkostemp's six characters are letters and digits.
        if (name.size() != prefix.size() + randomPart || name.compare(0, prefix.size(), prefix) != 0) continue;
        const bool generated = std::all_of(
            name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
            [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
        if (!generated) continue;
        const std::string leftover = (slash == std::string::npos ? std::string() : folder + "/") + name;
        struct stat st {};
        if (::lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(leftover.c_str());
    }
}

}  // namespace blanq::platform

// What the folder-relative calls share with the ones above.
namespace blanq::platform::posix {

EntryStatus EntryStatusOf(const struct stat& st) { return ::blanq::platform::StatusOf(st); }

FileFailure FailureOfCode(int code) { return FileFailure{ErrorOf(code), code}; }

bool ChangePermissionsOfPathFd(int pathFd, mode_t mode) { return SetPermissionsOnPathFd(pathFd, mode); }

}  // namespace blanq::platform::posix
