// Where a file's content lies: whether writing over an open file reaches the blocks that hold its content now, and
// which ranges of the file hold data at all. The wipe engine asks before it overwrites anything.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace blanq::platform {

enum class Placement {
    InPlace,        // a write over the file lands on the blocks that hold its content
    CopyOnWrite,    // the file system writes changed blocks elsewhere (btrfs, bcachefs, ZFS, ReFS)
    LogStructured,  // every write is appended to a log (F2FS, NILFS2)
    SharedBlocks,   // the file's blocks are shared with another file or a snapshot (a reflinked copy)
    Overlay,        // an overlay mount: the layer below cannot be told from inside
    DataJournal,    // ext4 whose effective data mode is data=journal: the journal keeps copies of the content
    Remote,         // a network or FUSE file system: where the content lies cannot be told
    Compressed,     // a file the file system compresses: its new content is stored in new blocks
    InlineData,     // the content is stored with the file's metadata (ext4 inline_data, a small btrfs file)
    JournaledFile,  // an ext4 file whose own flag sends its content through the journal (chattr +j, nodelalloc)
};

struct ContentPlacement {
    Placement placement = Placement::InPlace;
    // The file system's own name where it matters to the user ("btrfs", "ReFS", "nfs"); may be empty.
    std::string fileSystem;
    bool operator==(const ContentPlacement&) const = default;
};

// For an open regular file. A question the system does not answer counts as in place.
ContentPlacement QueryContentPlacement(NativeHandle file);

// The rules behind that answer, from the values the systems report, as pure functions: each system's table is
// checked on every build.

// What a Linux file's extents say of it (FIEMAP), gathered over all of them.
struct ExtentFacts {
    bool shared = false;      // a block is shared with another file or a snapshot
    bool inlineData = false;  // the data lies inside the metadata, or packed with other files' tails
    bool encoded = false;     // the data is stored encoded (compressed) by the file system
    bool operator==(const ExtentFacts&) const = default;
    ExtentFacts& operator|=(const ExtentFacts& other);
};

// The facts of one extent, from its fe_flags.
ExtentFacts ExtentFactsOf(std::uint32_t extentFlags);

// The ext4 options that decide where a file's data goes, as the file system has them in effect.
struct Ext4Options {
    bool dataJournal = false;  // data=journal, also when the super block's default set it
    bool noDelalloc = false;   // nodelalloc, which data=journal implies; only then does a file's own flag count
    bool operator==(const Ext4Options&) const = default;
};

// Reads /proc/fs/ext4/<device>/options (one option a line) or a mount line's super options (comma separated).
Ext4Options ParseExt4Options(std::string_view options);

// What Linux says of an open file and its file system.
struct LinuxFileFacts {
    std::uint32_t magic = 0;       // statfs f_type
    std::uint32_t inodeFlags = 0;  // FS_IOC_GETFLAGS
    ExtentFacts extents{};
    Ext4Options ext4{};  // for ext4 only
};

ContentPlacement PlacementOnLinux(const LinuxFileFacts& facts);

// What Windows says of an open file and its volume.
struct WindowsFileFacts {
    std::string fileSystem;        // GetVolumeInformationByHandleW
    std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_*
    std::uint32_t reparseTag = 0;  // the reparse point's tag, where the attributes name one
    bool remote = false;           // the handle leads to another machine
};

ContentPlacement PlacementOnWindows(const WindowsFileFacts& facts);

// Replaces the system's answer while set (Wine shows the Windows attributes of none of the Linux file systems below
// it); an answer that is empty falls back to the system. An empty function restores the system's.
void SetContentPlacementForTesting(std::function<std::optional<ContentPlacement>(NativeHandle)> answer);

// A stretch [offset, offset + length) of a file that holds data; the holes of a sparse file lie outside every one.
struct DataRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

// The first data range that holds `from` or begins after it, cut at `end`; empty when no data lies before `end`.
// Where the system cannot tell holes, everything from `from` to `end` is data.
std::optional<DataRange> NextDataRange(NativeHandle file, std::int64_t from, std::int64_t end);

// Flushes the file's content to the disk (what is needed to read it back, not its times).
FileResult<> SyncData(NativeHandle file);

}  // namespace blanq::platform
