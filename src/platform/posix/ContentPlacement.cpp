// Content placement on Linux: what statfs, the file's flags, its extent map and the ext4 options in effect say, put
// to the rules of ContentPlacementRules.cpp.
#include "platform/ContentPlacement.h"
#include "platform/posix/FileSystemShared.h"
#include "platform/shared/ContentPlacementSeam.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace blanq::platform {
namespace {

std::uint32_t InodeFlags(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return 0;
    return static_cast<std::uint32_t>(flags);
}

// What every extent of the file says, gathered. The extents are read in batches of a fixed size, so a file in a
// million pieces costs time, not memory; the file is flushed first, so the map is the disk's and not a plan.
ExtentFacts ExtentFactsOfFile(int fd) {
    constexpr unsigned kBatch = 64;
    // The request and its extents, in words so the extents that follow the header are aligned as the kernel wants.
    constexpr std::size_t kWords = (sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent)) / 8 + 1;
    std::uint64_t buffer[kWords];
    auto* map = reinterpret_cast<struct fiemap*>(buffer);
    ExtentFacts facts;
    std::uint64_t start = 0;
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kBatch;
        // A file system without FIEMAP (tmpfs) tells nothing of its extents.
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return facts;
        const unsigned mapped = std::min(map->fm_mapped_extents, kBatch);
        if (mapped == 0) return facts;
        const struct fiemap_extent* extents = map->fm_extents;
        for (unsigned i = 0; i < mapped; ++i) {
            facts |= ExtentFactsOf(extents[i].fe_flags);
            if (extents[i].fe_flags & FIEMAP_EXTENT_LAST) return facts;
        }
        const struct fiemap_extent& last = extents[mapped - 1];
        const std::uint64_t next = last.fe_logical + last.fe_length;
        if (next <= start) return facts;
        start = next;
    }
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The super block options of the mount that holds the device, from /proc/self/mountinfo: empty when not found.
// They leave out what the super block's own defaults set.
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

// The options the ext4 file system of the file has in effect: the kernel lists them all, the super block's defaults
// included, under the device's name, which /sys/dev/block gives for its numbers. Where that list cannot be read, the
// mount line's options are all there is.
Ext4Options EffectiveExt4Options(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    const std::string numbers = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    char target[4096];
    const ssize_t n = ::readlink(("/sys/dev/block/" + numbers).c_str(), target, sizeof target - 1);
    if (n > 0) {
        const std::string link(target, static_cast<std::size_t>(n));
        const std::string device = link.substr(link.find_last_of('/') + 1);
        if (auto options = ReadSmallFile("/proc/fs/ext4/" + device + "/options")) return ParseExt4Options(*options);
    }
    return ParseExt4Options(SuperOptionsOf(st.st_dev));
}

}  // namespace

ContentPlacement QueryContentPlacement(NativeHandle file) {
    if (auto answer = shared::PlacementFromSeam(file)) return *answer;
    struct statfs fs {};
    if (file < 0 || ::fstatfs(file, &fs) != 0) return {};
    LinuxFileFacts facts;
    facts.magic = static_cast<std::uint32_t>(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul);
    facts.inodeFlags = InodeFlags(file);
    // The kind alone decides before anything of the file is asked: no extent map of a network file.
    const ContentPlacement byKind = PlacementOnLinux(facts);
    switch (byKind.placement) {
        case Placement::CopyOnWrite:
        case Placement::LogStructured:
        case Placement::Overlay:
        case Placement::Remote: return byKind;
        default: break;
    }
    if (facts.magic == EXT4_SUPER_MAGIC) facts.ext4 = EffectiveExt4Options(file);
    facts.extents = ExtentFactsOfFile(file);
    return PlacementOnLinux(facts);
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
