// The wipe engine: destroys one named file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace blanq::platform {
class ExclusiveWritableFile;
}

namespace blanq {

// The in-memory buffer a fill pass writes from.
struct MemoryStream {
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
};

// Sets every byte of the stream to value and leaves its position at 0.
void FillStream(MemoryStream& stream, std::uint8_t value);

// Why a file was not destroyed, as the engine and the run learn it.
enum class WipeFailure {
    None,            // destroyed
    Missing,         // nothing of that name
    Folder,          // a folder: never renamed, cut or deleted
    NotRegularFile,  // an entry the system will not delete as a file
    Locked,          // another program holds it
    FolderDenied,    // the folder refuses this user the delete
    DeleteRefused,   // the delete refused for another reason (systemCode)
    FillPassFailed,  // a fill pass could not write the file (systemCode)
    StillThere,      // reported deleted, but the name still names a file
    Unexpected,      // the worker met a fault of its own
};

struct WipeReason {
    WipeFailure failure = WipeFailure::None;
    int systemCode = 0;  // the system's error code where it gave one, else 0
    bool operator==(const WipeReason&) const = default;
};

// The reason in plain words for the log.
std::string WipeReasonText(const WipeReason& reason);

class TVidozad {
public:
    static constexpr std::uint8_t kModeOnce = 1;    // one pass with a random byte value
    static constexpr std::uint8_t kModeThrice = 2;  // 0xAA, 0x55, then a random byte value
    static constexpr std::uint8_t kModeNoPass = 3;  // what the deletion run uses
    static constexpr int kRandomNameLength = 20;
    static constexpr char kRandomNameAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Fill passes write the pattern in pieces of this size, so memory stays bounded whatever the file size.
    static constexpr std::size_t kFillChunkSize = 4u << 20;

    TVidozad() = default;

    // Moves the file to a random name before anything else is done to it.
    bool RandomRename = false;

    // Read-only cleared, random rename, fill passes by mode, truncation, delete. True exactly when the final delete
    // succeeded. A write refused in the middle of a pass is thrown as std::system_error; the file then stays.
    bool WipeFile(std::string fileName, std::uint8_t mode, bool truncate);
    // The same, and why the file was not destroyed when it was not; set before a failed pass is thrown, too.
    bool WipeFile(std::string fileName, std::uint8_t mode, bool truncate, WipeReason& reason);

    std::string MakeRandomName();
    // Returns the name the file is to be handled under afterwards: the new one if the move took effect.
    std::string RenameToRandom(std::string fileName);
    void OverwriteOnce(std::string fileName);
    void OverwriteThrice(std::string fileName);
    void OverwritePass(std::string fileName, std::uint8_t value);
    // Cuts the file to length 0; never fails outward.
    void TruncateFile(std::string fileName);

private:
    void OverwriteOnce(platform::ExclusiveWritableFile& file);
    void OverwriteThrice(platform::ExclusiveWritableFile& file);
    void OverwritePass(platform::ExclusiveWritableFile& file, std::uint8_t value);
    static void TruncateFile(platform::ExclusiveWritableFile& file);
};

}  // namespace blanq
