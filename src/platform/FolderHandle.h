// A file found inside the folder that held it when it was listed, and nowhere else. A name is resolved anew by every
// call that takes a path: a folder on the way renamed and replaced by a link between two calls sends the second one
// into another folder. Here the folder is opened once, checked to be the folder that was listed, and every step on the
// file works relative to that open folder; the file itself is still found by its name and opened as itself, never
// through a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace blanq::platform {

// Who a file or a folder is, as the file system tells entries apart; its name can come to lead to another entry. On
// Linux the device, the inode and the birth time where the file system keeps one (an inode number can be given to a
// new entry once the old one is gone); on Windows the volume serial number and the file index (on ReFS the whole
// 128-bit file id). File systems that keep no inode numbers on disk (vfat, exFAT) number their entries anew whenever
// the system reads them again: there the birth time, the length (of a file) and the change time tell them apart.
// Every field is taken at once; which of them count is decided when an entry is compared, on the file system it is on.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t inodeHigh = 0;  // the upper half of a 128-bit file id (ReFS); 0 elsewhere
    bool hasBirth = false;
    std::int64_t birthNs = 0;  // nanoseconds since 1970-01-01 UTC
    std::uint64_t size = 0;
    std::int64_t changedNs = 0;
    bool operator==(const EntryIdentity&) const = default;
};
using FolderIdentity = EntryIdentity;

// The folder part of a path ("/a/b/c.txt" gives "/a/b/", "/c.txt" gives "/"), and the name after it; a path without a
// delimiter lies in the working folder.
inline std::string FolderPartOf(const std::string& path) {
    const auto delimiter = LastPathDelimiter(path);
    return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
}
inline std::string NamePartOf(const std::string& path) {
    const auto delimiter = LastPathDelimiter(path);
    return delimiter == std::string::npos ? path : path.substr(delimiter + 1);
}

// The identity of the folder that the path of a folder leads to now, links on the way followed. Empty when it leads
// to no folder.
std::optional<FolderIdentity> IdentifyFolder(const std::string& folder);

// The identity of the entry a path names, a final link not followed (a link is identified as the link). Empty when
// the path names nothing, or names a folder.
std::optional<EntryIdentity> IdentifyFile(const std::string& path);

enum class FolderOpenResult {
    Opened,
    Missing,  // the path leads to no folder now
    Changed,  // it leads to a folder, but not to the one identified
    Locked,   // another program holds the folder to rename or delete it (Windows)
};

// A folder held open. On Windows it is held without delete sharing: nobody can rename or delete it while it is held.
// Move-only; closed by the destructor.
class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder the path leads to and compares it with the identity it had.
    static FolderOpenResult Open(const std::string& folder, const FolderIdentity& identity, FolderHandle& out);

    bool IsOpen() const { return handle_ != kNoNativeHandle; }
    NativeHandle Native() const { return handle_; }
    // What the folder holds under that name, the entry itself (a link is reported as a link). Empty when nothing.
    std::optional<EntryStatus> QueryEntry(const std::string& name) const;
    void Close();

private:
    NativeHandle handle_ = kNoNativeHandle;
};

// One entry of an open folder, opened as itself: a link is the link, never what it leads to. Every step acts on the
// entry that was opened, or on its name in that folder; the folder must stay open while the entry is used.
class FolderEntry {
public:
    FolderEntry() = default;
    ~FolderEntry();
    FolderEntry(FolderEntry&& other) noexcept;
    FolderEntry& operator=(FolderEntry&& other) noexcept;
    FolderEntry(const FolderEntry&) = delete;
    FolderEntry& operator=(const FolderEntry&) = delete;

    // Opens the entry of that name (a name, no delimiter); why not when there is none.
    static FileResult<> Open(const FolderHandle& folder, const std::string& name, FolderEntry& out);

    bool IsOpen() const { return handle_ != kNoNativeHandle; }
    // The name the entry now has in its folder.
    const std::string& Name() const { return name_; }
    std::optional<EntryStatus> Status() const;
    // True when the entry is the one identified, by the rules of the file system it is on.
    bool Is(const EntryIdentity& identity) const;
    // True when the entry's name in its folder still names this very entry: a move by name could have taken another
    // entry put in its place.
    bool StillNamed() const;
    // Gives the owner write permission (clears the read-only attribute) when the entry is a regular file with no
    // other name. False when nothing was changed.
    bool AddOwnerWritePermissionToSoleName();
    // Takes the owner's write permission away again (sets the read-only attribute): for a file given it for a step
    // that then could not be done.
    bool RemoveOwnerWritePermission();
    // Moves the entry to another name in the same folder; never replaces an entry of that name. The entry keeps its
    // new name afterwards.
    FileResult<> RenameNoReplace(const std::string& newName);
    // The entry's file opened for destructive writing, as ExclusiveWritableFile::Open opens a path. Where the system
    // cannot reopen the entry itself, its name is opened relative to the folder, never through a link, and taken only
    // when it is this very entry.
    FileResult<> OpenForWrite(ExclusiveWritableFile& out) const;
    // Deletes the entry's name from its folder (a link as the link) and closes the entry. Fails for a folder. A
    // read-only file's name goes too; on Windows its other names keep the attribute.
    FileResult<> Remove();
    void Close();

private:
    NativeHandle folder_ = kNoNativeHandle;  // borrowed from the FolderHandle
    NativeHandle handle_ = kNoNativeHandle;
    std::string name_;
};

}  // namespace blanq::platform
