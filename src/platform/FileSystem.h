// File-system services of the operating system. Every file operation of the program goes through here.
// Paths are the program's 8-bit text (UTF-8 on Linux), byte for byte as the caller holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Paths.h"

namespace blanq::platform {

// What the system hands out for an open file: a descriptor on POSIX, a HANDLE on Windows (held as its integer
// value; INVALID_HANDLE_VALUE is -1 too).
#ifdef _WIN32
using NativeHandle = std::intptr_t;
#else
using NativeHandle = int;
#endif
inline constexpr NativeHandle kNoNativeHandle = -1;

enum class EntryKind { Regular, Directory, Symlink, Fifo, Socket, CharDevice, BlockDevice, Other };

// Why the file system refused an operation, in terms every platform can give; the system's own code stays beside it
// for the words it has for it.
enum class FileError {
    None,
    NotFound,      // nothing of that name (or a folder on the way is missing)
    Folder,        // the name is a folder
    NotRegular,    // not a file this operation can act on
    Locked,        // another program holds the file
    AccessDenied,  // the folder or the file refuses this user
    TooLarge,      // larger than the caller takes
    Other,         // any other refusal; systemCode says which
};

// One refusal: its kind and the code the system gave for it (errno on POSIX, the last-error value on Windows), read
// by the backend that made the call, at once. 0 where the refusal is the program's own (a file larger than asked
// for, an entry of the wrong kind found by looking at it).
struct FileFailure {
    FileError error = FileError::None;
    int systemCode = 0;
    bool operator==(const FileFailure&) const = default;
};

// What every fallible call below gives: its value, or why there is none. Tests as true when the call succeeded.
template <typename T = void>
class FileResult {
public:
    FileResult(T value) : value_(std::move(value)) {}
    FileResult(FileFailure failure) : failure_(failure) {}

    explicit operator bool() const { return value_.has_value(); }
    bool has_value() const { return value_.has_value(); }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    T&& operator*() && { return *std::move(value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }
    // The value as an optional, for callers that only ask whether there is one.
    std::optional<T> Optional() const& { return value_; }
    std::optional<T> Optional() && { return std::move(value_); }
    // FileError::None when the call succeeded.
    const FileFailure& failure() const { return failure_; }

private:
    std::optional<T> value_;
    FileFailure failure_;
};

// A call that gives nothing but whether it succeeded.
template <>
class FileResult<void> {
public:
    FileResult() = default;
    FileResult(FileFailure failure) : failure_(failure) {}

    explicit operator bool() const { return failure_.error == FileError::None; }
    const FileFailure& failure() const { return failure_; }

private:
    FileFailure failure_;
};

// The system's own words for one of its error codes.
std::string SystemErrorText(int systemCode);

// What the file system says of one entry, without following a symbolic link.
struct EntryStatus {
    EntryKind kind = EntryKind::Other;
    std::uint64_t size = 0;
    // The POSIX permission bits (rwx for owner, group, others, plus setuid/setgid/sticky). Windows has none: there
    // it is 0444 for a read-only entry, else 0666, plus 0111 for a folder.
    std::uint32_t permissions = 0;
    std::uint64_t linkCount = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;  // times in nanoseconds since 1970-01-01 UTC
    std::int64_t accessedNs = 0;
    std::int64_t changedNs = 0;     // on Windows the creation time
    bool ownerWritable = false;     // on Windows: the read-only attribute is not set
    std::uint32_t attributes = 0;   // Windows' own attribute bits; 0 where the system has none
    bool linksToDirectory = false;  // a symbolic link whose target is a folder
};

// Paths hold no NUL byte: the system would end the name there and act on another file. Every operation here refuses
// such a path as naming nothing.

// lstat: the entry itself, a symbolic link is reported as a link. NotFound when the path names nothing.
FileResult<EntryStatus> QueryEntry(const std::string& path);

// Gives the owner write permission to a regular file or folder and keeps every other mode bit. Never acts through a
// symbolic link. A failure when nothing was changed.
FileResult<> AddOwnerWritePermission(const std::string& path);

// Takes away the owner's write permission (on Windows: sets the read-only attribute) of a regular file or folder and
// keeps everything else. Never acts through a symbolic link. A failure when nothing was changed.
FileResult<> RemoveOwnerWritePermission(const std::string& path);

// The same for a regular file that has no other name: content that other names share keeps its protection there.
// NotRegular for a file with other names, and a failure whenever nothing was changed.
FileResult<> AddOwnerWritePermissionToSoleName(const std::string& path);

// Sets the permission bits of an entry (not through a symbolic link). For tests and the installer-style tools.
FileResult<> SetPermissions(const std::string& path, std::uint32_t permissions);

// Moves an entry to a new name in the same file system. Never replaces an existing entry of the new name: fails
// instead.
FileResult<> RenameNoReplace(const std::string& from, const std::string& to);

// Moves an entry over an existing one (the atomic replace of a saved file).
FileResult<> RenameReplacing(const std::string& from, const std::string& to);

// Deletes a name; a symbolic link is deleted as the link. Fails for a folder.
FileResult<> RemoveFile(const std::string& path);

// The same for a name whose file is read-only. On Windows the read-only attribute belongs to the file, shared by all
// its names, and refuses the delete: it is passed over for this one name and the file's other names keep it. On
// POSIX a file's mode never stands in the way of deleting a name, and this is RemoveFile.
FileResult<> RemoveFileIgnoringReadOnly(const std::string& path);

// Creates one folder level; fails when it exists or its parent is missing.
FileResult<> MakeDirectory(const std::string& path);

// Removes an empty folder.
FileResult<> RemoveEmptyDirectory(const std::string& path);

// The names in a folder, "." and ".." included as a directory search reports them, in the order the file system
// gives them. A failure when the folder cannot be read.
FileResult<std::vector<std::string>> ListDirectory(const std::string& path);

#ifdef _WIN32
// The names in folder that match pattern by Windows' own search rules ("*" and "?" without regard to case, "*.*"
// for every name, a pattern without wildcards for that one name in the case it is stored), "." and ".." included
// where they match. NotFound when nothing matches, a failure when the folder cannot be searched.
FileResult<std::vector<std::string>> SearchDirectory(const std::string& folder, const std::string& pattern);

// True when the system knows a drive of that letter, mounted or not (its drive type is not "unknown").
bool DriveLetterKnown(char letter);
#endif

// True for a file (following links) that the system can start as a program: the user may execute it and it is an
// ELF image or a script that names its interpreter ("#!"). A document that merely carries the execute bit, as every
// file on a vfat, exFAT or NTFS mount does, is none. On Windows: a file the shell starts as a program by its
// extension (".exe", ".com", ".bat", ".cmd").
bool IsExecutableFile(const std::string& path);

// The current working folder.
FileResult<std::string> CurrentDirectory();

// A regular file opened for writing without following links, held under an exclusive lock for as long as the object
// lives. Move-only; the descriptor is closed by the destructor.
class ExclusiveWritableFile {
public:
    ExclusiveWritableFile() = default;
    ~ExclusiveWritableFile();
    ExclusiveWritableFile(ExclusiveWritableFile&& other) noexcept;
    ExclusiveWritableFile& operator=(ExclusiveWritableFile&& other) noexcept;
    ExclusiveWritableFile(const ExclusiveWritableFile&) = delete;
    ExclusiveWritableFile& operator=(const ExclusiveWritableFile&) = delete;

    static FileResult<> Open(const std::string& path, ExclusiveWritableFile& out);
    // The same for an entry already opened as itself (an O_PATH descriptor on POSIX, a handle opened for its
    // attributes on Windows): the file it refers to, whatever its name leads to by now.
    static FileResult<> OpenEntryHandle(NativeHandle entry, ExclusiveWritableFile& out);
    // The same for an entry of an open folder: where the system cannot reopen the entry itself (Linux without /proc),
    // its name in that folder is opened, never through a link, and taken only when it is this very file.
    static FileResult<> OpenEntryInFolder(NativeHandle entry, NativeHandle folder, const std::string& name,
                                          ExclusiveWritableFile& out);

    bool IsOpen() const { return fd_ != kNoNativeHandle; }
    // The system's descriptor, for the questions of platform/ContentPlacement.h; still owned by this object.
    NativeHandle Native() const { return fd_; }
    // Current length (distance from the start to the end).
    FileResult<std::int64_t> Length() const;
    FileResult<std::uint64_t> LinkCount() const;
    // Writes all of data at offset; false on any refusal or short write that cannot be completed.
    FileResult<> WriteAt(std::int64_t offset, const void* data, std::size_t size);
    // Asks the system to start writing that range to the disk now and returns without waiting, so the disk works
    // while the next range is written. Only a hint: Sync is still what makes the content durable.
    void StartWriteBack(std::int64_t offset, std::int64_t size);
    // Flushes the content (and what is needed to read it back) to the disk.
    FileResult<> Sync();
    FileResult<> SetLength(std::int64_t length);
    void Close();

private:
    NativeHandle fd_ = kNoNativeHandle;
};

// A file opened for reading (following links), regular files only, never blocking on a FIFO.
class ReadableFile {
public:
    ReadableFile() = default;
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    FileResult<> Open(const std::string& path);
    bool IsOpen() const { return fd_ != kNoNativeHandle; }
    std::uint64_t Size() const { return size_; }
    // Reads up to size bytes at offset; gives the number read (short at the end of the file). A refusal after some
    // bytes were read gives those.
    FileResult<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    void Close();

private:
    NativeHandle fd_ = kNoNativeHandle;
    std::uint64_t size_ = 0;
};

// Reads a whole regular file of at most maxSize bytes; TooLarge when it is larger.
FileResult<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize);

// Replaces the file at path with data as one step: the data goes to a new file in the same folder, which is then
// renamed over the old one, so another reader, or this process killed at any moment, sees either the old or the new
// content, never a part. Nothing is flushed to the disk: after a power cut or a crash of the whole system the file may
// hold its old content, or, on a file system that does not write the data before the rename, nothing.
// The new file keeps the old one's permission bits, or gets owner read/write when there was none. When the folder
// takes no new file but the file itself may be written, the file is rewritten in place instead: not one step, but
// written all the same.
FileResult<> ReplaceFileContent(const std::string& path, std::string_view data);

// Deletes the new files that replacements of path left beside it when their process was killed before the rename:
// regular files named as ReplaceFileContent names them. Only for a file that no other process replaces meanwhile.
void RemoveReplacementLeftovers(const std::string& path);

}  // namespace blanq::platform
