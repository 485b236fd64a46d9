// Where a file's content lies: whether writing over an open file reaches the blocks that hold its content now, and
// which ranges of the file hold data at all. The wipe engine asks before it overwrites anything.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace blanq::platform {

enum class Placement {
    InPlace,        // a write over the file lands on the blocks that hold its content
    CopyOnWrite,    // the file system writes changed blocks elsewhere (btrfs, bcachefs, ZFS, ReFS)
    LogStructured,  // every write is appended to a log (F2FS, NILFS2)
    SharedBlocks,   // the file's blocks are shared with another file or a snapshot (a reflinked copy)
    Overlay,        // an overlay mount: the layer below cannot be told from inside
    DataJournal,    // ext4 with data=journal: the content passes through the journal, which keeps copies
    Remote,         // a network or FUSE file system: where the content lies cannot be told
    Compressed,     // a compressed file: its new content is stored in new blocks
};

struct ContentPlacement {
    Placement placement = Placement::InPlace;
    // The file system's own name where it matters to the user ("btrfs", "ReFS", "nfs"); may be empty.
    std::string fileSystem;
    bool operator==(const ContentPlacement&) const = default;
};

// For an open regular file. A question the system does not answer counts as in place.
ContentPlacement QueryContentPlacement(NativeHandle file);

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
