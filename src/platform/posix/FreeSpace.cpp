// The free space on Linux: the mount table of /proc/self/mountinfo, statvfs, the block device's queue in sysfs, the
// XDG Trash, and fill files opened with O_TMPFILE.
#include "platform/FreeSpace.h"
#include "platform/posix/FileSystemShared.h"
#include "platform/shared/FreeSpaceNames.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace blanq::platform {
namespace {

struct MountEntry {
    std::string mountPoint;
    std::string kind;
    std::string source;
    dev_t device = 0;
};

// The mount table escapes blanks, tabs, newlines and backslashes in octal.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<MountEntry> MountTable() {
    std::vector<MountEntry> table;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, mountPoint, options, field;
        if (!(fields >> id >> parent >> majorMinor >> root >> mountPoint >> options)) continue;
        while (fields >> field && field != "-") {
        }
        MountEntry entry;
        if (!(fields >> entry.kind >> entry.source)) continue;
        entry.mountPoint = Unescape(mountPoint);
        entry.source = Unescape(entry.source);
        unsigned major = 0, minor = 0;
        if (std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) == 2) entry.device = makedev(major, minor);
        table.push_back(std::move(entry));
    }
    return table;
}

bool IsUnder(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Flash that takes TRIM: the queue of the device (or of the disk a partition belongs to) says it does not rotate
// and takes discards.
bool IsFlash(const std::string& source) {
    struct stat st {};
    if (source.rfind("/dev/", 0) != 0 || ::stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    for (const std::string& queue : {device + "/queue/", device + "/../queue/"}) {
        const std::string rotational = ReadLine(queue + "rotational");
        if (rotational.empty()) continue;
        const std::string discard = ReadLine(queue + "discard_max_bytes");
        return rotational == "0" && !discard.empty() && std::strtoull(discard.c_str(), nullptr, 10) > 0;
    }
    return false;
}

FileFailure LastFailure() { return posix::FailureOfCode(errno); }

FillEnd EndOfCode(int code) {
    if (code == ENOSPC || code == EDQUOT) return FillEnd::Full;
    if (code == EFBIG) return FillEnd::FileLimit;
    // How a file system without unnamed files answers O_TMPFILE.
    if (code == EOPNOTSUPP || code == EISDIR) return FillEnd::Unnamed;
    return FillEnd::Refused;
}

thread_local std::uint64_t t_walked = 0;

int AddEntry(const char*, const struct stat* st, int kind, struct FTW*) {
    if (kind == FTW_F || kind == FTW_SL || kind == FTW_D || kind == FTW_DP)
        t_walked += static_cast<std::uint64_t>(st->st_blocks) * 512u;
    return 0;
}

// What the entries below the folder take on its file system, links not followed, other mounts not entered.
std::uint64_t BytesBelow(const std::string& folder) {
    t_walked = 0;
    ::nftw(folder.c_str(), AddEntry, 32, FTW_PHYS | FTW_MOUNT);
    return t_walked;
}

bool IsFolder(const std::string& path, bool followLink) {
    struct stat st {};
    const int result = followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return result == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FileResult<Volume> QueryVolume(const std::string& folder) {
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) return LastFailure();
    struct stat st {};
    if (::stat(resolved, &st) != 0) return LastFailure();
    const std::string path = resolved;
    const MountEntry* best = nullptr;
    const std::vector<MountEntry> table = MountTable();
    // The deepest mount above the folder; a later line over the same point is the one in force. One whose device
    // is the folder's wins over one that is not (a btrfs subvolume below the mount shows another device).
    for (const MountEntry& entry : table) {
        if (!IsUnder(path, entry.mountPoint)) continue;
        const bool match = entry.device == st.st_dev;
        const bool bestMatch = best && best->device == st.st_dev;
        if (!best || entry.mountPoint.size() > best->mountPoint.size() ||
            (entry.mountPoint.size() == best->mountPoint.size() && (match || !bestMatch)))
            best = &entry;
    }
    const auto space = QueryVolumeSpace(path);
    if (!space) return space.failure();
    Volume volume;
    volume.mountPoint = best ? best->mountPoint : std::string("/");
    volume.kind = best ? best->kind : std::string();
    volume.identity = std::to_string(static_cast<unsigned long long>(st.st_dev));
    volume.space = *space;
    volume.flash = best && IsFlash(best->source);
    return volume;
}

FileResult<VolumeSpace> QueryVolumeSpace(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return LastFailure();
    VolumeSpace space;
    space.available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    space.free = static_cast<std::uint64_t>(fs.f_bfree) * fs.f_frsize;
    return space;
}

bool OnVolume(const std::string& path, const Volume& volume) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 &&
           std::to_string(static_cast<unsigned long long>(st.st_dev)) == volume.identity;
}

void FlushVolume(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

std::optional<TrashPlace> TrashOfVolume(const Volume& volume) {
    std::string dataHome;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        dataHome = data;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        dataHome = std::string(home) + "/.local/share";
    }
    const std::string uid = std::to_string(::getuid());
    std::vector<std::string> candidates;
    if (!dataHome.empty()) candidates.push_back(dataHome + "/Trash");
    const std::string top = volume.mountPoint == "/" ? std::string() : volume.mountPoint;
    // The shared Trash counts only as the rules allow it: a real folder with the sticky bit, never a link.
    struct stat shared {};
    if (::lstat((top + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX))
        candidates.push_back(top + "/.Trash/" + uid);
    candidates.push_back(top + "/.Trash-" + uid);
    for (const std::string& folder : candidates) {
        if (!IsFolder(folder, true) || !OnVolume(folder, volume)) continue;
        return TrashPlace{folder, BytesBelow(folder)};
    }
    return std::nullopt;
}

std::string FillFolderName() { return kFillFolderPrefix + std::to_string(::geteuid()); }

std::optional<std::string> UserCacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return std::string(cache);
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return std::nullopt;
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/.cache";
}

bool IsOwnFillFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

FileResult<> MakeFillFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) {
        if (errno != EEXIST) return LastFailure();
        if (!IsOwnFillFolder(path)) return FileFailure{FileError::AccessDenied, 0};
    }
    const std::string tag = path + "/" + kCacheTagName;
    const int fd = ::open(tag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // A tag that could not be written in full is no worse than none: the folder is empty but for a moment.
        const std::string tagText = CacheTagText("\n");
        const ssize_t wrote = ::write(fd, tagText.data(), tagText.size());
        static_cast<void>(wrote);
        ::close(fd);
    }
    return {};
}

std::optional<FillFolderHold> FillFolderHold::Take(const std::string& folder, bool alone) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, alone ? LOCK_EX | LOCK_NB : LOCK_SH) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return FillFolderHold(fd);
}

void FillFolderHold::Close() {
    if (handle_ != kNoNativeHandle) ::close(handle_);
    handle_ = kNoNativeHandle;
}

std::vector<std::string> LocalVolumeRoots() {
    std::vector<std::string> roots;
    for (const MountEntry& entry : MountTable()) {
        if (entry.source.rfind("/dev/", 0) != 0) continue;
        bool known = false;
        for (const std::string& root : roots) known = known || root == entry.mountPoint;
        if (!known) roots.push_back(entry.mountPoint);
    }
    return roots;
}

FileResult<FillFile> FillFile::OpenUnnamed(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return LastFailure();
    return FillFile(fd, false);
}

FileResult<FillFile> FillFile::OpenUnlinked(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return LastFailure();
    if (::unlink(path.c_str()) != 0) {
        const FileFailure failure = LastFailure();
        ::close(fd);
        ::unlink(path.c_str());
        return failure;
    }
    return FillFile(fd, false);
}

FileResult<FillFile> FillFile::CreateNamed(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return LastFailure();
    return FillFile(fd, true);
}

void FillFile::Close() {
    if (handle_ != kNoNativeHandle) ::close(handle_);
    handle_ = kNoNativeHandle;
}

FillWrite FillFile::Write(const std::uint8_t* data, std::size_t size) {
    FillWrite result;
    while (result.bytes < size) {
        const ssize_t n = ::write(handle_, data + result.bytes, size - result.bytes);
        if (n > 0) {
            result.bytes += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        result.systemCode = n < 0 ? errno : ENOSPC;
        result.end = EndOfCode(result.systemCode);
        break;
    }
    return result;
}

namespace {
FillWrite ResultOfCall(int returned) {
    FillWrite result;
    if (returned != 0) {
        result.systemCode = errno;
        result.end = EndOfCode(result.systemCode);
    }
    return result;
}
}  // namespace

FillWrite FillFile::Flush() { return ResultOfCall(::fdatasync(handle_)); }

// Writes back every dirty page of the file and waits for all of it, the pages another call started included; the
// journal commit and the device's cache flush that fdatasync adds cost as much as a large piece on many disks.
FillWrite FillFile::WaitWritten() {
    return ResultOfCall(::sync_file_range(
        handle_, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER));
}

FillWrite FillFile::AddAttribute(std::uint64_t number, const std::uint8_t* data, std::size_t size) {
    FillWrite result;
    const std::string name = "user.blanq-fill-" + std::to_string(number);
    if (::fsetxattr(handle_, name.c_str(), data, size, XATTR_CREATE) == 0) {
        result.bytes = size;
        return result;
    }
    result.systemCode = errno;
    result.end =
        result.systemCode == E2BIG || result.systemCode == ERANGE ? FillEnd::FileLimit : EndOfCode(result.systemCode);
    if (result.end == FillEnd::Unnamed) result.end = FillEnd::Refused;
    return result;
}

FillWrite FillFile::GiveBack(std::uint64_t offset, std::uint64_t size) {
    FillWrite result;
    if (::fallocate(handle_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(size)) != 0) {
        result.systemCode = errno;
        result.end = FillEnd::Refused;
    }
    return result;
}

void FillFile::StartFlush() { ::sync_file_range(handle_, 0, 0, SYNC_FILE_RANGE_WRITE); }

FillEnd FillEndOf(const FileFailure& failure) { return EndOfCode(failure.systemCode); }

}  // namespace blanq::platform
