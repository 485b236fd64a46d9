// Content placement on Linux: the file system by its statfs magic number, the per-file flags of btrfs and ext4, the
// mount's data mode, and FIEMAP's shared flag.
#include "platform/ContentPlacement.h"
#include "platform/posix/FileSystemShared.h"
#include "platform/shared/ContentPlacementSeam.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

namespace blanq::platform {
namespace {

// statfs f_type values, as the kernel defines them (linux/magic.h and the file systems' own headers).
constexpr unsigned long kBtrfs = 0x9123683E;
constexpr unsigned long kBcachefs = 0xCA451A4E;
constexpr unsigned long kZfs = 0x2FC12FC1;
constexpr unsigned long kF2fs = 0xF2F52010;
constexpr unsigned long kNilfs = 0x3434;
constexpr unsigned long kOverlay = 0x794C7630;
constexpr unsigned long kExt4 = 0xEF53;  // ext2, ext3 and ext4 share it

struct Named {
    unsigned long magic;
    const char* name;
};

// Where the content lies cannot be told from this side.
constexpr Named kRemote[] = {
    {0x6969, "nfs"},       {0x517B, "smb"},      {0xFF534D42, "cifs"},   {0xFE534D42, "smb2"},
    {0x65735546, "fuse"},  {0x00C36400, "ceph"}, {0x01021997, "9p"},     {0x5346414F, "afs"},
    {0x6B414653, "afs"},   {0x73757245, "coda"}, {0x564C, "ncp"},        {0x01161970, "gfs2"},
    {0x7461636F, "ocfs2"}, {0x47504653, "gpfs"}, {0x0BD00BD0, "lustre"}, {0x61756673, "aufs"},
};

unsigned InodeFlags(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return 0;
    return static_cast<unsigned>(flags);
}

// True when any extent of the file is shared with another file or a snapshot. The extents are read in batches of
// a fixed size, so a file in a million pieces costs time, not memory.
bool HasSharedExtents(int fd) {
    constexpr unsigned kBatch = 64;
    // The request and its extents, in words so the extents that follow the header are aligned as the kernel wants.
    constexpr std::size_t kWords = (sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent)) / 8 + 1;
    std::uint64_t buffer[kWords];
    auto* map = reinterpret_cast<struct fiemap*>(buffer);
    std::uint64_t start = 0;
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kBatch;
        // A file system without FIEMAP (tmpfs) shares no blocks that could be told.
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return false;
        const unsigned mapped = std::min(map->fm_mapped_extents, kBatch);
        if (mapped == 0) return false;
        const struct fiemap_extent* extents = map->fm_extents;
        for (unsigned i = 0; i < mapped; ++i) {
            if (extents[i].fe_flags & FIEMAP_EXTENT_SHARED) return true;
            if (extents[i].fe_flags & FIEMAP_EXTENT_LAST) return false;
        }
        const struct fiemap_extent& last = extents[mapped - 1];
        const std::uint64_t next = last.fe_logical + last.fe_length;
        if (next <= start) return false;
        start = next;
    }
}

// The super block options of the mount that holds the device, from /proc/self/mountinfo: empty when not found.
std::string SuperOptionsOf(dev_t device) {
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted) continue;
        // After the optional fields comes " - type source super-options".
        const auto dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source, options;
        tail >> type >> source >> options;
        return options;
    }
    return {};
}

// Whether the ext4 mount of the file journals data. The data mode cannot change on a remount, so it is asked once
// per file system: the device number with the file system's id, which changes when another image takes the device.
bool MountJournalsData(int fd) {
    struct stat st {};
    struct statfs fs {};
    if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0) return false;
    std::uint64_t fsid = 0;
    std::memcpy(&fsid, &fs.f_fsid, std::min(sizeof fsid, sizeof fs.f_fsid));
    static std::mutex lock;
    static std::map<std::pair<dev_t, std::uint64_t>, bool> known;  // guarded by lock
    const auto key = std::make_pair(st.st_dev, fsid);
    {
        const std::lock_guard guard(lock);
        if (const auto it = known.find(key); it != known.end()) return it->second;
    }
    const std::string options = "," + SuperOptionsOf(st.st_dev) + ",";
    const bool journals = options.find(",data=journal,") != std::string::npos;
    const std::lock_guard guard(lock);
    known[key] = journals;
    return journals;
}

}  // namespace

ContentPlacement QueryContentPlacement(NativeHandle file) {
    if (auto answer = shared::PlacementFromSeam(file)) return *answer;
    struct statfs fs {};
    if (file < 0 || ::fstatfs(file, &fs) != 0) return {};
    const auto magic = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    switch (magic) {
        case kBtrfs:
            // A file marked no-copy-on-write is written in place, unless a snapshot or a copy shares its blocks.
            if (!(InodeFlags(file) & FS_NOCOW_FL)) return {Placement::CopyOnWrite, "btrfs"};
            if (HasSharedExtents(file)) return {Placement::SharedBlocks, "btrfs"};
            return {};
        case kBcachefs: return {Placement::CopyOnWrite, "bcachefs"};
        case kZfs: return {Placement::CopyOnWrite, "ZFS"};
        case kF2fs: return {Placement::LogStructured, "F2FS"};
        case kNilfs: return {Placement::LogStructured, "NILFS2"};
        case kOverlay: return {Placement::Overlay, "overlay"};
        case kExt4:
            if ((InodeFlags(file) & FS_JOURNAL_DATA_FL) || MountJournalsData(file))
                return {Placement::DataJournal, "ext4"};
            break;
        default:
            for (const Named& remote : kRemote)
                if (remote.magic == magic) return {Placement::Remote, remote.name};
            break;
    }
    // xfs and ext4 share blocks between reflinked copies.
    if (HasSharedExtents(file)) return {Placement::SharedBlocks, {}};
    return {};
}

std::optional<DataRange> NextDataRange(NativeHandle file, std::int64_t from, std::int64_t end) {
    if (from < 0 || from >= end) return std::nullopt;
    const off_t data = ::lseek(file, static_cast<off_t>(from), SEEK_DATA);
    if (data < 0) {
        // ENXIO: nothing but hole from here to the end. Any other refusal: the file system cannot tell holes.
        if (errno == ENXIO) return std::nullopt;
        return DataRange{from, end - from};
    }
    if (data >= end) return std::nullopt;
    off_t hole = ::lseek(file, data, SEEK_HOLE);
    if (hole <= data || hole > end) hole = static_cast<off_t>(end);
    return DataRange{data, hole - data};
}

FileResult<> SyncData(NativeHandle file) {
    if (file < 0) return posix::FailureOfCode(EBADF);
    if (::fdatasync(file) != 0) return posix::FailureOfCode(errno);
    return {};
}

}  // namespace blanq::platform
