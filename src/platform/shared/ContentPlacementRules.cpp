// Where a write over a file lands, decided from the values Linux and Windows report. No system call here: the same
// rules build on every system, so their tables are checked wherever the tests run.
#include <algorithm>
#include <cctype>

#include "platform/ContentPlacement.h"

namespace blanq::platform {
namespace {

// statfs f_type values: the kernel's own (linux/magic.h) and, where it has none, each file system's published one.
constexpr std::uint32_t kBtrfs = 0x9123683E;
constexpr std::uint32_t kExt4 = 0xEF53;  // ext2, ext3 and ext4 share it

struct Kind {
    std::uint32_t magic;
    Placement placement;  // what the kind alone decides; in place where the file's own facts decide
    const char* name;
};

constexpr Kind kKinds[] = {
    // Written in place unless the file says otherwise.
    {kExt4, Placement::InPlace, "ext4"},
    {0x58465342, Placement::InPlace, "xfs"},
    {kBtrfs, Placement::InPlace, "btrfs"},  // copy-on-write unless the file is marked no-copy-on-write
    {0x5346544E, Placement::InPlace, "NTFS"},
    {0x4D44, Placement::InPlace, "vfat"},
    {0x2011BAB0, Placement::InPlace, "exFAT"},
    {0x01021994, Placement::InPlace, "tmpfs"},
    // Changed blocks always go elsewhere.
    {0xCA451A4E, Placement::CopyOnWrite, "bcachefs"},
    {0x2FC12FC1, Placement::CopyOnWrite, "ZFS"},
    // Every write is appended to a log; on flash, below a wear-levelling layer too.
    {0xF2F52010, Placement::LogStructured, "F2FS"},
    {0x3434, Placement::LogStructured, "NILFS2"},
    {0x72B6, Placement::LogStructured, "JFFS2"},
    {0x24051905, Placement::LogStructured, "UBIFS"},
    {0x5941FF53, Placement::LogStructured, "YAFFS"},
    // A union of layers: the layer below cannot be seen from inside.
    {0x794C7630, Placement::Overlay, "overlay"},
    {0x61756673, Placement::Overlay, "aufs"},
    // Another machine, or a program behind FUSE, decides where the content lies.
    {0x6969, Placement::Remote, "nfs"},
    {0x517B, Placement::Remote, "smb"},
    {0xFF534D42, Placement::Remote, "cifs"},
    {0xFE534D42, Placement::Remote, "smb2"},
    {0x65735546, Placement::Remote, "fuse"},
    {0x00C36400, Placement::Remote, "ceph"},
    {0x01021997, Placement::Remote, "9p"},
    {0x5346414F, Placement::Remote, "afs"},
    {0x6B414653, Placement::Remote, "afs"},
    {0x73757245, Placement::Remote, "coda"},
    {0x564C, Placement::Remote, "ncp"},
    {0x01161970, Placement::Remote, "gfs2"},
    {0x7461636F, Placement::Remote, "ocfs2"},
    {0x47504653, Placement::Remote, "gpfs"},
    {0x0BD00BD0, Placement::Remote, "lustre"},
    {0x20030528, Placement::Remote, "orangefs"},
    {0x786F4256, Placement::Remote, "vboxsf"},
};

// FS_IOC_GETFLAGS bits (linux/fs.h).
constexpr std::uint32_t kCompressedFlag = 0x00000004;   // FS_COMPR_FL
constexpr std::uint32_t kJournalDataFlag = 0x00004000;  // FS_JOURNAL_DATA_FL
constexpr std::uint32_t kNoCowFlag = 0x00800000;        // FS_NOCOW_FL
constexpr std::uint32_t kInlineDataFlag = 0x10000000;   // FS_INLINE_DATA_FL (ext4)

// fe_flags bits (linux/fiemap.h).
constexpr std::uint32_t kExtentEncoded = 0x00000008;     // FIEMAP_EXTENT_ENCODED
constexpr std::uint32_t kExtentDataInline = 0x00000200;  // FIEMAP_EXTENT_DATA_INLINE
constexpr std::uint32_t kExtentDataTail = 0x00000400;    // FIEMAP_EXTENT_DATA_TAIL
constexpr std::uint32_t kExtentShared = 0x00002000;      // FIEMAP_EXTENT_SHARED

// Windows values (winnt.h), as the system documents them.
constexpr std::uint32_t kAttributeReparsePoint = 0x00000400;  // FILE_ATTRIBUTE_REPARSE_POINT
constexpr std::uint32_t kAttributeCompressed = 0x00000800;    // FILE_ATTRIBUTE_COMPRESSED
constexpr std::uint32_t kReparseTagDedup = 0x80000013;        // IO_REPARSE_TAG_DEDUP
constexpr std::uint32_t kReparseTagWof = 0x80000017;          // IO_REPARSE_TAG_WOF: compressed by the system

const Kind* KindOf(std::uint32_t magic) {
    const auto found =
        std::find_if(std::begin(kKinds), std::end(kKinds), [magic](const Kind& k) { return k.magic == magic; });
    return found == std::end(kKinds) ? nullptr : found;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

ExtentFacts& ExtentFacts::operator|=(const ExtentFacts& other) {
    shared = shared || other.shared;
    inlineData = inlineData || other.inlineData;
    encoded = encoded || other.encoded;
    return *this;
}

ExtentFacts ExtentFactsOf(std::uint32_t extentFlags) {
    ExtentFacts facts;
    facts.shared = (extentFlags & kExtentShared) != 0;
    // A tail packed into a block with other files' tails lies with metadata as much as inline data does.
    facts.inlineData = (extentFlags & (kExtentDataInline | kExtentDataTail)) != 0;
    facts.encoded = (extentFlags & kExtentEncoded) != 0;
    return facts;
}

Ext4Options ParseExt4Options(std::string_view options) {
    Ext4Options parsed;
    std::size_t at = 0;
    while (at <= options.size()) {
        std::size_t end = options.find_first_of(",\n", at);
        if (end == std::string_view::npos) end = options.size();
        std::string_view option = options.substr(at, end - at);
        while (!option.empty() && std::isspace(static_cast<unsigned char>(option.back()))) option.remove_suffix(1);
        while (!option.empty() && std::isspace(static_cast<unsigned char>(option.front()))) option.remove_prefix(1);
        // The last word on each is the one in force.
        if (option.substr(0, 5) == "data=") parsed.dataJournal = option == "data=journal";
        if (option == "nodelalloc") parsed.noDelalloc = true;
        if (option == "delalloc") parsed.noDelalloc = false;
        at = end + 1;
    }
    // The kernel turns delayed allocation off for data=journal, whatever else was asked.
    if (parsed.dataJournal) parsed.noDelalloc = true;
    return parsed;
}

ContentPlacement PlacementOnLinux(const LinuxFileFacts& facts) {
    const Kind* kind = KindOf(facts.magic);
    const std::string name = kind ? kind->name : "";
    if (kind && kind->placement != Placement::InPlace) return {kind->placement, name};
    if (facts.magic == kBtrfs && !(facts.inodeFlags & kNoCowFlag)) return {Placement::CopyOnWrite, name};
    // What the file itself says, where the kind leaves it open.
    const bool ext4 = facts.magic == kExt4;
    if (facts.extents.inlineData || (ext4 && (facts.inodeFlags & kInlineDataFlag)))
        return {Placement::InlineData, name};
    // ext4 keeps the compression flag a user sets, and compresses nothing.
    if (facts.extents.encoded || (!ext4 && (facts.inodeFlags & kCompressedFlag))) return {Placement::Compressed, name};
    if (facts.extents.shared) return {Placement::SharedBlocks, name};
    if (ext4) {
        if (facts.ext4.dataJournal) return {Placement::DataJournal, name};
        // The kernel journals a flagged file's data only without delayed allocation.
        if ((facts.inodeFlags & kJournalDataFlag) && facts.ext4.noDelalloc) return {Placement::JournaledFile, name};
    }
    return {};
}

ContentPlacement PlacementOnWindows(const WindowsFileFacts& facts) {
    if (SameLetters(facts.fileSystem, "ReFS")) return {Placement::CopyOnWrite, "ReFS"};
    // A share on another machine answers for its own disks.
    if (facts.remote) return {Placement::Remote, facts.fileSystem};
    const bool reparse = (facts.attributes & kAttributeReparsePoint) != 0;
    if ((facts.attributes & kAttributeCompressed) || (reparse && facts.reparseTag == kReparseTagWof))
        return {Placement::Compressed, facts.fileSystem};
    // A deduplicated file's blocks lie in the volume's chunk store, shared with every file of the same content.
    if (reparse && facts.reparseTag == kReparseTagDedup) return {Placement::SharedBlocks, facts.fileSystem};
    return {};
}

}  // namespace blanq::platform
