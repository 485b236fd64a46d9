// The wipe engine: destroys one named file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace blanq::platform {
class ExclusiveWritableFile;
class FolderEntry;
class FolderHandle;
struct EntryIdentity;
using FolderIdentity = EntryIdentity;
}  // namespace blanq::platform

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
    LengthChanged,   // the file's length changed while the random pass wrote it: the pass failed
    FolderChanged,   // the file's folder is no longer the one it was listed in: nothing was done
    FolderUnknown,   // the file's folder did not exist when it was listed: nothing was done
    FileChanged,     // the name names another entry than the file listed (moved away, replaced, saved anew): nothing
                     // was done, or what was moved to a random name was moved back
    InUse,           // another program holds the file (a lock, a running program): nothing was done
    OpenRefused,     // the file could not be opened for writing (systemCode): nothing was done
    PassStopped,     // a stop request ended the pass: the content is partly overwritten, the file is not deleted
};

// Why the content of a file was not overwritten although a pass was asked for: the file still went on to its
// truncation and delete. No byte was written.
enum class ContentKept {
    No,             // overwritten in place, or no pass was asked for
    SharedByNames,  // other hard links share the content (sharedNames counts every name)
    SymbolicLink,   // a symbolic link: the link goes, its target is not touched
    Locked,         // another program holds the file
    Unwritable,     // the file refuses this user writing
    CopyOnWrite,    // a copy-on-write file system (fileSystem names it)
    LogStructured,  // a log-structured file system (fileSystem names it)
    SharedBlocks,   // its blocks are shared with another file or a snapshot
    Overlay,        // an overlay mount
    DataJournal,    // ext4 whose data mode in effect is data=journal
    Remote,         // a network or FUSE file system
    Compressed,     // a file its file system compresses
    InlineData,     // the content lies with the file's metadata (fileSystem names the file system)
    JournaledFile,  // an ext4 file whose own flag sends its content through the journal
};

struct WipeReason {
    WipeFailure failure = WipeFailure::None;
    int systemCode = 0;  // the system's error code where it gave one, else 0
    // What a step left undone on the way.
    ContentKept contentKept = ContentKept::No;
    std::uint64_t sharedNames = 0;  // with SharedByNames: how many names the content has
    std::string fileSystem{};       // with the file-system kinds: its name where known
    bool renameRefused = false;     // the move to a random name did not take place
    int renameCode = 0;             // the system's code for that refusal, where it gave one
    // The content was overwritten or cut before the delete failed: the name stays, the content is gone.
    bool contentGone = false;
    // The name the file stays under when it was moved to a random name and is still there.
    std::string leftUnder{};
    // The cut to length 0 was refused (truncateCode: the system's code): the delete went ahead.
    bool truncateRefused = false;
    int truncateCode = 0;
    bool operator==(const WipeReason&) const = default;
};

// The reason in plain words for the log.
std::string WipeReasonText(const WipeReason& reason);

// Why the content was not overwritten, and a cut refused, in plain words; empty when there is nothing to tell.
std::string WipeNoticeText(const WipeReason& reason);

// The row is to carry the notice: something the user is to know happened on the way.
bool WipeHasNotice(const WipeReason& reason);

// The random name the file was left under, in plain words; empty when it was not left under one.
std::string WipeLeftUnderText(const WipeReason& reason);

// Everything the user is to know of a file's end in a few lines: the failure's reason, that the content is gone
// while the name stays, the random name a file was left under, and the notice. Empty for a file destroyed whole.
std::string WipeSummaryText(const WipeReason& reason, bool destroyed);

// Shared with another thread while a pass runs: a stop request the pass looks at between pieces, and how far the
// current pass has come.
struct PassControl {
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> permille{0};  // the current pass's share written, 0 to kPassScale
    static constexpr std::uint32_t kPassScale = 1000;
};

class TVidozad {
public:
    static constexpr std::uint8_t kModeOnce = 1;    // one pass with a random byte value
    static constexpr std::uint8_t kModeThrice = 2;  // 0xAA, 0x55, then a random byte value
    static constexpr std::uint8_t kModeNoPass = 3;  // no pass
    // What the deletion run uses: one pass of pseudo-random bytes over the file's data ranges, where the content
    // can be overwritten in place.
    static constexpr std::uint8_t kModeRandomPass = 4;
    static constexpr int kRandomNameLength = 20;
    static constexpr char kRandomNameAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Fill passes write the pattern in pieces of this size, so memory stays bounded whatever the file size.
    static constexpr std::size_t kFillChunkSize = 4u << 20;

    TVidozad() = default;

    // Moves the file to a random name before anything else is done to it.
    bool RandomRename = false;
    // Where a random pass looks for a stop request and reports its share; none when null.
    PassControl* Control = nullptr;

    // The deletion run's form: the file of that path in the folder that held it when it was listed (its identity
    // then; none when there was no such folder), and nowhere else, and only the file that was listed (its identity
    // then; none when nothing of that name was there). Read-only cleared, random rename, fill passes by mode,
    // truncation, delete, each step in that folder on that very entry. Refused, with nothing done, when the path
    // leads to another folder or another entry by now. True when the delete succeeded and the name names no file in
    // that folder any more. A write refused in the middle of a pass is thrown as std::system_error, the reason set
    // first; the file then stays.
    bool WipeListedFile(const std::string& fileName, const std::optional<platform::FolderIdentity>& listedFolder,
                        const std::optional<platform::EntryIdentity>& listedFile, std::uint8_t mode, bool truncate,
                        WipeReason& reason);
    std::string MakeRandomName();

    // ---- Only for the tests and the benchmark: the engine's steps by path, each on its own ----
    // The deletion run calls none of these. The steps take a path as it leads now and know nothing of a listing.

    // The same sequence for whatever the path names now. True exactly when the final delete succeeded.
    bool WipeFile(std::string fileName, std::uint8_t mode, bool truncate);
    // The same, and why the file was not destroyed when it was not; set before a failed pass is thrown, too. The
    // folder part of the name is resolved once, at the start; every step then works in that folder.
    bool WipeFile(std::string fileName, std::uint8_t mode, bool truncate, WipeReason& reason);
    // The same for the entry of that name in an open folder: every step works in that folder, whatever its path
    // leads to meanwhile, and the entry is opened as itself, never through a link.
    bool WipeFile(const platform::FolderHandle& folder, std::string name, std::uint8_t mode, bool truncate,
                  WipeReason& reason);
    // Returns the name the file is to be handled under afterwards: the new one if the move took effect.
    std::string RenameToRandom(std::string fileName);
    void OverwriteOnce(std::string fileName);
    void OverwriteThrice(std::string fileName);
    void OverwritePass(std::string fileName, std::uint8_t value);
    // Mode 4's pass alone: pseudo-random bytes over the data ranges of a file that can be overwritten in place. What
    // kept the content goes to reason. A write refused or a length changed meanwhile is thrown as std::system_error.
    void OverwriteRandom(std::string fileName, WipeReason& reason);
    // Cuts the file to length 0; never fails outward.
    void TruncateFile(std::string fileName);
    // Runs once the file is opened and before its name is touched: where a test plays the other program that swaps
    // the name in that moment.
    std::function<void()> BeforeRenameForTesting;

private:
    // The folder form's steps; listed, when given, is who the entry must be (none: nothing was listed under the name).
    bool WipeEntry(const platform::FolderHandle& folder, const std::string& name, std::uint8_t mode, bool truncate,
                   WipeReason& reason, const std::optional<platform::EntryIdentity>* listed);
    // Moves the entry to a random name in its folder; it keeps its name when the move does not take effect. False when
    // the move took another entry that had been put in the file's place: that one got its name back.
    bool RenameToRandom(platform::FolderEntry& entry, const std::string& name, WipeReason& reason);
    void OverwriteOnce(platform::ExclusiveWritableFile& file);
    void OverwriteThrice(platform::ExclusiveWritableFile& file);
    void OverwritePass(platform::ExclusiveWritableFile& file, std::uint8_t value);
    // False when a stop request ended the pass early.
    bool OverwriteRandom(platform::ExclusiveWritableFile& file);
    std::string RenameToRandom(const std::string& fileName, WipeReason& reason);
    // False, with the system's code, when the cut was refused.
    static bool TruncateFile(platform::ExclusiveWritableFile& file, int& systemCode);
};

}  // namespace blanq
