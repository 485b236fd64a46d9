// The free space of a file system as the fill of the free space needs it: which file system holds a folder and how
// much of it is free, its Trash, what kind of device lies below it, and fill files that the system frees by itself
// when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace blanq::platform {

struct VolumeSpace {
    std::uint64_t available = 0;  // what this user may write now (quotas and the administrator's blocks left out)
    std::uint64_t free = 0;       // free at all
};

struct Volume {
    std::string mountPoint;  // the root of the file system ("C:\" on Windows)
    std::string kind;        // as the system names it: "ext4", "btrfs", "NTFS"
    std::string identity;    // tells this file system from every other one mounted now
    VolumeSpace space;
    bool flash = false;  // flash storage that takes TRIM, as far as the system tells
};

// The file system that holds the folder.
FileResult<Volume> QueryVolume(const std::string& folder);
// Its space now.
FileResult<VolumeSpace> QueryVolumeSpace(const std::string& folder);
// True when the path exists and lies on that file system.
bool OnVolume(const std::string& path, const Volume& volume);
// Everything the file system still holds in its caches goes to the disk.
void FlushVolume(const std::string& folder);

// The Trash of the file system, and the bytes what lies in it takes there; none when it has none.
struct TrashPlace {
    std::string folder;
    std::uint64_t bytes = 0;
};
std::optional<TrashPlace> TrashOfVolume(const Volume& volume);

// Where a fill may keep files of its own that need a name, in the order they are tried: a folder at the root of
// the file system, the user's cache folder; the chosen folder is the caller's. The folder name is this user's own.
std::string FillFolderName();
std::optional<std::string> UserCacheFolder();
// Makes the folder for fill files (owner only, marked as a cache that backups leave out, not indexed), or takes
// the one there when it is a real folder of this user that nobody else may write into.
FileResult<> MakeFillFolder(const std::string& path);
// True when the path is such a folder (a link, another's folder or one others may write into is not).
bool IsOwnFillFolder(const std::string& path);
// A hold on a fill folder: a fill holds its folder shared while it runs; the scan for leftovers takes it alone and
// passes over a folder a running fill holds (another copy's, or another process's). Move-only; released when it goes.
class FillFolderHold {
public:
    // Shared for a fill; alone, without waiting, for the scan. None when it cannot be had.
    static std::optional<FillFolderHold> Take(const std::string& folder, bool alone);
    FillFolderHold(FillFolderHold&& other) noexcept;
    FillFolderHold& operator=(FillFolderHold&& other) noexcept;
    FillFolderHold(const FillFolderHold&) = delete;
    FillFolderHold& operator=(const FillFolderHold&) = delete;
    ~FillFolderHold();

private:
    explicit FillFolderHold(NativeHandle handle) : handle_(handle) {}
    void Close();
    NativeHandle handle_ = kNoNativeHandle;
};

// The roots of the file systems on local devices mounted now, where a fill folder may have been left.
std::vector<std::string> LocalVolumeRoots();

// How a write or a flush of fill ended.
enum class FillEnd {
    Done,       // all of it is written (or flushed)
    Full,       // the file system or this user's quota is full
    FileLimit,  // the file reached the largest size this file system (or a resource limit) allows
    Refused,    // any other refusal; systemCode says which
    Unnamed,    // the file system makes no file without a name (opening one only)
};

// How a refusal to make a fill file reads in these terms (a full file system refuses new files too).
FillEnd FillEndOf(const FileFailure& failure);

struct FillWrite {
    std::size_t bytes = 0;  // what was written before it ended
    FillEnd end = FillEnd::Done;
    int systemCode = 0;
};

// One fill file, open for writing. Move-only; closing it releases it.
class FillFile {
public:
    // A file with no name at all on the folder's file system (O_TMPFILE), which the system frees when it is closed
    // or the process ends, however it ends. A refusal FillEndOf reads as Unnamed where the file system has none
    // (Windows never has).
    static FileResult<FillFile> OpenUnnamed(const std::string& folder);
    // One made under the name in the folder and unlinked at once (on Windows one the system deletes when it is
    // closed, which keeps its name until then): freed by the system in the same way.
    static FileResult<FillFile> OpenUnlinked(const std::string& folder, const std::string& name);
    // A new file under the name, kept when it is closed (a small fill file).
    static FileResult<FillFile> CreateNamed(const std::string& path);

    FillFile(FillFile&& other) noexcept;
    FillFile& operator=(FillFile&& other) noexcept;
    FillFile(const FillFile&) = delete;
    FillFile& operator=(const FillFile&) = delete;
    ~FillFile();

    // All of it, or as much as fits before the end the result names.
    FillWrite Write(const std::uint8_t* data, std::size_t size);
    // The content written so far reaches the disk, with what the file system needs to find it again, and the
    // device's own cache is emptied; a file system that allocates late may say only now that it is full.
    FillWrite Flush();
    // Waits until the content written so far has been handed to the device, without the file system's records or
    // the device's cache flush (Linux); where the system cannot wait for less, the same as Flush.
    FillWrite WaitWritten();
    // Starts the content written so far on its way to the disk without waiting for it (where the system can).
    void StartFlush();
    // Adds an extended attribute of that number holding the bytes: content the file system keeps in its own
    // records, beside the file's data. FileLimit when it is too large for one attribute there; Refused where the
    // file system keeps none (Windows: always).
    FillWrite AddAttribute(std::uint64_t number, const std::uint8_t* data, std::size_t size);
    // Frees the blocks under that part of the file at once, a hole in their place and the size kept. Refused where
    // the file system frees no part of a file (Windows: always).
    FillWrite GiveBack(std::uint64_t offset, std::uint64_t size);
    // Whether a write over the file lands on the blocks it holds (not so on a copy-on-write file system).
    bool OverwritesInPlace() const;
    // Whether a name of it stands in its folder until it is closed.
    bool Named() const { return named_; }
    void Close();

private:
    explicit FillFile(NativeHandle handle, bool named) : handle_(handle), named_(named) {}
    NativeHandle handle_ = kNoNativeHandle;
    bool named_ = false;
};

}  // namespace blanq::platform
