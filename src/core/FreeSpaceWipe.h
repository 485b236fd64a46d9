// The free-space wipe: fills the free space of one file system with pseudo-random bytes and deletes the fill, so
// that what was deleted there earlier, or what an overwrite could not reach, can no longer be read back.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace blanq {

// What the user is told before anything is written: the file system that holds the chosen folder.
struct FreeSpaceSurvey {
    std::string folder;               // the folder the user chose, absolute
    std::string mountPoint;           // the root of its file system (a drive's root on Windows)
    std::string fileSystem;           // the file system's kind as the system names it ("ext4", "btrfs", "NTFS")
    std::uint64_t freeBytes = 0;      // what this user may write there now
    std::uint64_t withheldBytes = 0;  // free, but not for this user (blocks kept for the administrator, a quota)
    std::string trashFolder;          // the Trash of that file system; empty when it has none
    std::uint64_t trashBytes = 0;     // what lies in that Trash
    bool flash = false;               // the device is flash storage that takes TRIM: a fill reaches little there
};

// Finds the file system of the folder and what it holds. None, with the system's code in systemCode, when the
// folder cannot be looked at.
std::optional<FreeSpaceSurvey> SurveyFreeSpace(const std::string& folder, int& systemCode);

// Shared with another thread while a fill runs: the stop request the fill looks at between pieces, and how far it
// has come. Every count moves only once what it counts is on the disk.
struct FreeSpaceControl {
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> written{0};     // bytes of fill flushed so far
    std::atomic<std::uint32_t> smallFiles{0};  // small files written after the large ones
};

struct FreeSpaceOutcome {
    enum class End {
        Filled,   // the free space was filled to the end and every fill file is gone
        Stopped,  // a stop request ended it; what it wrote is gone
        Failed,   // a refusal other than a full disk ended it (systemCode)
    };
    End end = End::Failed;
    int systemCode = 0;
    std::uint64_t written = 0;     // bytes of fill written and flushed
    std::uint64_t leftOut = 0;     // free space the fill could not reach (withheld from this user)
    std::uint32_t smallFiles = 0;  // small files written at the end
    // The free space moved by much more than the fill explains: another program wrote or freed much meanwhile.
    bool freeSpaceChanged = false;
    // Some of the fill could not be deleted (leftovers is its folder); the next start deletes it.
    bool leftovers = false;
    std::string leftoverFolder;
};

// Fills and deletes, on the calling thread (a worker, never the window's). Returns when the fill has ended, a stop
// request was seen, or a refusal ended it; in every case what it wrote is deleted before it returns, as far as the
// file system lets it.
FreeSpaceOutcome WipeFreeSpace(const FreeSpaceSurvey& survey, FreeSpaceControl& control);

// Deletes what an earlier fill left behind when its process ended before it could (a power loss): the fill folders
// of the file systems mounted now. The number of files deleted.
std::uint32_t RemoveFillLeftovers();
// The same for the fill folders at the roots of these file systems only (a test's own image).
std::uint32_t RemoveFillLeftovers(const std::vector<std::string>& roots);

}  // namespace blanq
