#include "core/FreeSpaceWipe.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/U_Random.h"
#include "platform/FileSystem.h"
#include "platform/FreeSpace.h"
#include "platform/Paths.h"

namespace blanq {
namespace {

using platform::FillEnd;
using platform::FillFile;
using platform::FillWrite;

// Large enough that the disk, not the calls, sets the pace; one such piece is all the memory a fill holds.
constexpr std::size_t kPieceSize = 4u << 20;
// Pieces written between two waits for the device (64 MiB): the count moves by so much at a time.
constexpr int kPiecesPerWait = 16;
// The last free blocks are reached with ever smaller writes down to this size.
constexpr std::size_t kSmallestTailWrite = 4096;
// Small files reach what no large file gets: the rest of a block, and the space a file system keeps for small
// content inside its own records (btrfs inline extents, NTFS file records, ext4 inline data). Tried from the
// largest down; a size that no longer fits moves on to the next.
constexpr std::size_t kSmallFileSizes[] = {16384, 4096, 2048, 1024, 512, 256, 64};
constexpr auto kSmallFilesTime = std::chrono::seconds(20);
constexpr std::uint32_t kMostSmallFiles = 50000;
// When no content fits any more, extended attributes still reach the file system's own records (btrfs's
// metadata, which a write cannot reach once the data space is full: btrfs reserves data space for every write),
// from the largest one attribute may be down to the smallest; each file holds a bounded number of them. Many
// files of a few attributes go quicker at the end than a few of many (btrfs: half the time), so a file takes more
// only when there is no room for another.
constexpr std::size_t kLargestAttribute = 16000;
constexpr std::size_t kSmallestAttribute = 64;
constexpr std::uint64_t kAttributesPerFile = 64;
constexpr std::uint64_t kMostAttributesPerFile = 4096;
// Then files that are only a name take what is left in them (directories): long names take the most.
constexpr std::size_t kLongNameLength = 200;
// What stays free once the disk is full is what the file system keeps back from every writer (ext4's reserved
// clusters, xfs's reserves), and which free blocks those are follows the allocator: it takes the large free extents
// first and leaves the small ones, often the blocks of small files deleted earlier. So once full, the fill gives
// back blocks of its own (twice what stayed free, within these bounds, and never more than half of what it wrote:
// given back whole, a small disk's fill would be a second fill, free to go anywhere) and at once writes as much
// again: blocks freed since the log was last written are given out only after it is written, so the allocator must
// first take the blocks that stayed free, and what stays free in the end lies among the fill's own.
constexpr std::uint64_t kLeastGiveBack = 64u << 20;
constexpr std::uint64_t kMostGiveBack = 256u << 20;
// Freed space a file system gives out only once its log is written: after each flush the last blocks are tried
// again, while that gains anything.
constexpr int kTailRounds = 8;
// A file system that is full may refuse to delete until it has written its frees out (btrfs needs metadata space
// for a delete); the deletes are tried again after each flush.
constexpr int kDeleteRounds = 20;
constexpr auto kDeletePause = std::chrono::milliseconds(100);
// Free space that moves by more than this share of it (plus the slack) was moved by another program.
constexpr std::uint64_t kChangeShare = 10;
constexpr std::uint64_t kChangeSlack = 16u << 20;

constexpr char kFillNamePrefix[] = "fill-";
constexpr char kCacheTagName[] = "CACHEDIR.TAG";
// The fill folder's name inside the user's cache folder, which is the user's own already.
constexpr char kCacheFillFolder[] = "Blanq-fill";

// Folders a sync client keeps in step with another machine, known by what the clients leave in their root.
constexpr const char* kSyncMarkers[] = {".dropbox",           ".dropbox.cache",    ".stfolder",        ".sync",
                                        ".nextcloudsync.log", ".owncloudsync.log", ".sync_journal.db", ".megaignore",
                                        ".tresorit"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameLetter(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z'); }

// fill-<16 hexadecimal digits>-<number>, and for a file that is only a name, -<letters and digits> after it.
bool IsFillName(const std::string& name) {
    const std::size_t prefix = sizeof kFillNamePrefix - 1;
    if (name.compare(0, prefix, kFillNamePrefix) != 0 || name.size() < prefix + 16 + 2) return false;
    for (std::size_t i = prefix; i < prefix + 16; ++i) {
        const char c = name[i];
        if (!(IsDigit(c) || (c >= 'a' && c <= 'f'))) return false;
    }
    if (name[prefix + 16] != '-') return false;
    std::size_t i = prefix + 17;
    const std::size_t digits = i;
    while (i < name.size() && IsDigit(name[i])) ++i;
    if (i == digits) return false;
    if (i == name.size()) return true;
    if (name[i] != '-' || i + 1 == name.size()) return false;
    for (++i; i < name.size(); ++i)
        if (!IsNameLetter(name[i])) return false;
    return true;
}

bool IsSyncMarker(const std::string& name) {
    for (const char* marker : kSyncMarkers)
        if (name == marker) return true;
    // The clients of Nextcloud and ownCloud keep their journal as .sync_<id>.db or ._sync_<id>.db.
    const bool journal = name.rfind(".sync_", 0) == 0 || name.rfind("._sync_", 0) == 0;
    return journal && name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0;
}

// True when the folder or one above it on the same file system is kept in step by a sync client.
bool InSyncedFolder(std::string folder, const std::string& mountPoint) {
    for (;;) {
        if (const auto names = platform::ListDirectory(folder)) {
            for (const std::string& name : *names)
                if (IsSyncMarker(name)) return true;
        }
        if (folder.size() <= mountPoint.size()) return false;
        std::string parent = platform::FolderOfPath(folder);
        while (parent.size() > 1 && platform::EndsWithPathDelimiter(parent)) parent.pop_back();
        if (parent.empty() || parent.size() >= folder.size()) return false;
        folder = parent;
    }
}

// Deletes the fill names in one of Blanq's fill folders, then the folder when nothing else is in it.
std::uint32_t RemoveFillFolder(const std::string& folder, bool scanning) {
    if (!platform::IsOwnFillFolder(folder)) return 0;
    // A folder a running fill holds is not left over.
    std::optional<platform::FillFolderHold> hold;
    if (scanning) {
        hold = platform::FillFolderHold::Take(folder, true);
        if (!hold) return 0;
    }
    const auto names = platform::ListDirectory(folder);
    if (!names) return 0;
    std::uint32_t removed = 0;
    bool others = false;
    for (const std::string& name : *names) {
        if (name == "." || name == ".." || name == kCacheTagName) continue;
        if (IsFillName(name) && platform::RemoveFile(platform::JoinPath(folder, name)))
            ++removed;
        else
            others = true;
    }
    if (!others) {
        hold.reset();  // Windows removes no folder that is open
        platform::RemoveFile(platform::JoinPath(folder, kCacheTagName));
        platform::RemoveEmptyDirectory(folder);
    }
    return removed;
}

// Makes the next piece of fresh bytes on a thread of its own while the current one is written: on a disk that
// takes a few gigabytes a second, making them on the writing thread would take a quarter of the time. Two pieces
// are all the memory it holds.
class PieceMaker {
public:
    PieceMaker() : current_(kPieceSize), spare_(kPieceSize), thread_([this] { Work(); }) {}
    ~PieceMaker() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    PieceMaker(const PieceMaker&) = delete;
    PieceMaker& operator=(const PieceMaker&) = delete;

    // A whole piece of bytes never handed out before; it stays as it is until the next call.
    const std::uint8_t* Next() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
        current_.swap(spare_);
        ready_ = false;
        lock.unlock();
        changed_.notify_all();
        return current_.data();
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || !ready_; });
            if (quit_) return;
            // The caller holds only current_ meanwhile: spare_ is this thread's until ready_ is set.
            lock.unlock();
            bytes_.Fill(spare_.data(), spare_.size());
            lock.lock();
            ready_ = true;
            changed_.notify_all();
        }
    }

    random::PassBytes bytes_;
    std::vector<std::uint8_t> current_;
    std::vector<std::uint8_t> spare_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool quit_ = false;
    std::thread thread_;  // last: it starts once everything it uses is there
};

class Filler {
public:
    Filler(const FreeSpaceSurvey& survey, const platform::Volume& volume, FreeSpaceControl& control)
        : survey_(survey), volume_(volume), control_(control), piece_(kPieceSize) {
        bytes_.Fill(reinterpret_cast<std::uint8_t*>(&tag_), sizeof tag_);
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(tag_));
        runTag_ = text;
    }

    FreeSpaceOutcome Run() {
        FreeSpaceOutcome outcome;
        outcome.leftOut = survey_.withheldBytes;
        // What an earlier delete freed only in the file system's own time (xfs) counts as free from the start.
        platform::FlushVolume(survey_.folder);
        if (const auto space = platform::QueryVolumeSpace(survey_.folder)) startFree_ = space->free;
        if (!Place().empty()) OpenHolder();
        maker_.emplace();
        const FillEnd end = FillLarge();
        maker_.reset();
        platform::FlushVolume(survey_.folder);
        NoteDrift();
        if (end == FillEnd::Full && !Stopped()) FillSmall();
        if (end == FillEnd::Full) {
            if (const auto space = platform::QueryVolumeSpace(survey_.folder)) outcome.leftOut = space->free;
        }
        RemoveAll(outcome);
        outcome.written = control_.written.load();
        outcome.smallFiles = control_.smallFiles.load();
        outcome.freeSpaceChanged = changed_;
        outcome.systemCode = failureCode_;
        if (Stopped())
            outcome.end = FreeSpaceOutcome::End::Stopped;
        else if (end == FillEnd::Full)
            outcome.end = FreeSpaceOutcome::End::Filled;
        else
            outcome.end = FreeSpaceOutcome::End::Failed;
        return outcome;
    }

private:
    bool Stopped() const { return control_.stop.load(std::memory_order_relaxed); }

    std::string NameOf(std::uint64_t number) const { return kFillNamePrefix + runTag_ + "-" + std::to_string(number); }
    std::string NextName() { return NameOf(++names_); }

    // The small files are known by their numbers alone (a name padded to its full length follows from its number),
    // so that many of them take little memory.
    static constexpr std::uint64_t kLongNameFlag = 1ull << 63;
    std::string SmallFilePath(std::uint64_t small) const {
        if (!(small & kLongNameFlag)) return platform::JoinPath(place_, NameOf(small));
        return platform::JoinPath(place_, LongName(small & ~kLongNameFlag));
    }

    // The first of Blanq's own places on this file system where this user may make a folder: at its root, in the
    // user's cache folder, in the chosen folder unless a sync client would carry the names away. None when there is
    // no such place: then no name is made at all.
    std::string ChoosePlace() {
        std::vector<std::string> candidates{platform::JoinPath(volume_.mountPoint, platform::FillFolderName())};
        if (const auto cache = platform::UserCacheFolder(); cache && platform::OnVolume(*cache, volume_))
            candidates.push_back(platform::JoinPath(*cache, kCacheFillFolder));
        if (!InSyncedFolder(survey_.folder, volume_.mountPoint))
            candidates.push_back(platform::JoinPath(survey_.folder, platform::FillFolderName()));
        for (const std::string& candidate : candidates) {
            if (!platform::MakeFillFolder(candidate)) continue;
            if (platform::OnVolume(candidate, volume_)) {
                made_ = candidate;
                hold_ = platform::FillFolderHold::Take(candidate, false);
                return candidate;
            }
            RemoveFillFolder(candidate, false);
        }
        return {};
    }

    void Count(std::uint64_t bytes) { control_.written.fetch_add(bytes); }

    // Compares what is free once the large files are written with what was free at the start less what they took.
    // Only then: while they grow, a file system may hold space for them ahead of the writes (xfs) or take it in
    // large steps (btrfs).
    void NoteDrift() {
        if (startFree_ == 0) return;
        const auto space = platform::QueryVolumeSpace(survey_.folder);
        if (!space) return;
        const std::uint64_t expected = control_.written.load();
        const std::uint64_t seen = space->free + expected;
        const std::uint64_t drift = seen > startFree_ ? seen - startFree_ : startFree_ - seen;
        if (drift > startFree_ / kChangeShare + kChangeSlack) changed_ = true;
    }

    // Writes what it can of one piece and starts its way to the disk. Every few pieces a wait until the device has
    // all of it, and only then does it count; waiting after every piece would leave the disk idle while the next
    // one is made. When a write ends short, and when a file ends, the wait is a full flush (the file system's
    // records and the device's cache too): on many disks it costs about as much whatever it flushes, so a file
    // that grows has none before its end.
    FillEnd WritePiece(FillFile& file, std::size_t size) {
        const FillWrite wrote = file.Write(maker_->Next(), size);
        unflushed_ += wrote.bytes;
        if (wrote.end == FillEnd::Done && ++unflushedPieces_ < kPiecesPerWait) {
            file.StartFlush();
            return FillEnd::Done;
        }
        const FillWrite flushed = wrote.end != FillEnd::Done ? FlushPending(file) : CountPending(file.WaitWritten());
        const FillWrite& last = wrote.end != FillEnd::Done ? wrote : flushed;
        if (last.end == FillEnd::Refused) failureCode_ = last.systemCode;
        return last.end;
    }

    FillWrite FlushPending(FillFile& file) { return CountPending(file.Flush()); }

    FillWrite CountPending(const FillWrite& waited) {
        if (waited.end == FillEnd::Done) Count(unflushed_);
        unflushed_ = 0;
        unflushedPieces_ = 0;
        return waited;
    }

    // The place for names. Made before anything is written: a full disk may have no room left for a folder.
    const std::string& Place() {
        if (!placeChosen_) {
            placeChosen_ = true;
            place_ = ChoosePlace();
        }
        return place_;
    }

    // The next large fill file: unnamed in the first folder of the file system that takes one (no name ever stands
    // anywhere), else under a name in Blanq's own folder, unlinked at once.
    platform::FileResult<FillFile> OpenLarge() {
        if (!unnamedTried_) {
            unnamedTried_ = true;
            std::vector<std::string> folders{volume_.mountPoint};
            if (const auto cache = platform::UserCacheFolder(); cache && platform::OnVolume(*cache, volume_))
                folders.push_back(*cache);
            folders.push_back(survey_.folder);
            for (const std::string& folder : folders) {
                auto opened = FillFile::OpenUnnamed(folder);
                if (opened) {
                    unnamedFolder_ = folder;
                    return opened;
                }
                const FillEnd end = platform::FillEndOf(opened.failure());
                if (end == FillEnd::Full) return opened;
                // Refused here (a folder this user may not write into): the next may take it.
                if (end == FillEnd::Unnamed) break;
            }
        }
        if (!unnamedFolder_.empty()) return FillFile::OpenUnnamed(unnamedFolder_);
        if (Place().empty()) return platform::FileFailure{platform::FileError::AccessDenied, 0};
        return FillFile::OpenUnlinked(place_, NextName());
    }

    // Large fill files, one after another, until the file system is full.
    FillEnd FillLarge() {
        for (;;) {
            if (Stopped()) return FillEnd::Done;
            auto opened = OpenLarge();
            if (!opened) {
                const FillEnd end = platform::FillEndOf(opened.failure());
                if (end == FillEnd::Full) return FillEnd::Full;
                failureCode_ = opened.failure().systemCode;
                return FillEnd::Refused;
            }
            large_.push_back(std::move(*opened));
            FillFile& file = large_.back();
            FillEnd end = FillEnd::Done;
            while (end == FillEnd::Done && !Stopped()) end = WritePiece(file, kPieceSize);
            if (end == FillEnd::Done)
                FlushPending(file);  // stopped: what it wrote counts as far as it reached the disk
            if (end == FillEnd::FileLimit) continue;
            if (end == FillEnd::Full) FillTail(file);
            if (end != FillEnd::Done) return end;
        }
    }

    // The last free blocks; then what the file system keeps back is moved onto blocks the fill wrote itself.
    void FillTail(FillFile& file) {
        FillLastBlocks(file);
        if (FillFile* last = GiveBackAndRefill(file)) FillLastBlocks(*last);
    }

    // Ever smaller writes, again after each flush while that gains anything: a file system may give out what it
    // freed only once its log is written (xfs's busy extents, btrfs's next transaction).
    void FillLastBlocks(FillFile& file) {
        for (int round = 0; round < kTailRounds && !Stopped(); ++round) {
            const std::uint64_t before = control_.written.load();
            for (std::size_t size = kPieceSize; size >= kSmallestTailWrite && !Stopped();) {
                if (WritePiece(file, size) != FillEnd::Done) size /= 2;
            }
            FlushPending(file);
            if (round > 0 && control_.written.load() == before) break;
            platform::FlushVolume(survey_.folder);
        }
    }

    // Frees the start of the first fill files and writes as much again, with no flush between them that would let
    // the file system give the freed blocks out again before the ones that stayed free. The file it ended in, none
    // when nothing could be given back.
    // Only where a write lands on the blocks it is given: a copy-on-write file system (btrfs) writes elsewhere
    // anyway and leaves no small free extents behind that way.
    FillFile* GiveBackAndRefill(FillFile& file) {
        if (Stopped() || !file.OverwritesInPlace()) return nullptr;
        const auto full = platform::QueryVolumeSpace(survey_.folder);
        if (!full) return nullptr;
        const std::uint64_t wanted = std::min(std::clamp<std::uint64_t>(2 * full->free, kLeastGiveBack, kMostGiveBack),
                                              control_.written.load() / 2);
        // A file system that counts what it freed only at its next commit shows nothing yet: then the first file
        // alone is given back and as much as was wanted is written again.
        std::uint64_t freed = 0;
        bool given = false;
        for (FillFile& large : large_) {
            if (freed >= wanted || large.GiveBack(0, wanted).end != FillEnd::Done) break;
            given = true;
            const auto now = platform::QueryVolumeSpace(survey_.folder);
            if (!now || now->free <= full->free) break;
            freed = now->free - full->free;
        }
        if (!given) return nullptr;
        if (freed == 0) freed = wanted;
        // What is written again only takes the place of what was given back: the count stays the fill's size.
        FillFile* target = &file;
        for (std::uint64_t refilled = 0; refilled < freed && !Stopped();) {
            const FillWrite wrote = target->Write(maker_->Next(), kPieceSize);
            refilled += wrote.bytes;
            target->StartFlush();  // the blocks are chosen now, long before the log is written
            if (wrote.end == FillEnd::Done) continue;
            if (wrote.end != FillEnd::FileLimit) break;
            FlushPending(*target);
            auto opened = OpenLarge();
            if (!opened) break;
            large_.push_back(std::move(*opened));
            target = &large_.back();
        }
        FlushPending(*target);
        return target;
    }

    void FillSmall() {
        if (Place().empty()) return;
        const auto deadline = std::chrono::steady_clock::now() + kSmallFilesTime;
        const auto more = [&] {
            return !Stopped() && control_.smallFiles.load() < kMostSmallFiles &&
                   std::chrono::steady_clock::now() < deadline;
        };
        std::size_t sizeIndex = 0;
        while (sizeIndex < std::size(kSmallFileSizes) && more()) {
            const std::uint64_t number = ++names_;
            auto created = FillFile::CreateNamed(SmallFilePath(number));
            // No room for one more file with content; the attributes may still find some.
            if (!created) break;
            small_.push_back(number);
            const std::size_t size = kSmallFileSizes[sizeIndex];
            bytes_.Fill(piece_.data(), size);
            const FillWrite wrote = created->Write(piece_.data(), size);
            const FillWrite flushed = created->Flush();
            if (flushed.end == FillEnd::Done && wrote.bytes > 0) {
                Count(wrote.bytes);
                control_.smallFiles.fetch_add(1);
            }
            if (wrote.end != FillEnd::Done || flushed.end != FillEnd::Done) ++sizeIndex;
        }
        FillAttributes(more);
        while (more()) {
            const std::uint64_t number = ++names_ | kLongNameFlag;
            if (!FillFile::CreateNamed(SmallFilePath(number))) break;
            small_.push_back(number);
            control_.smallFiles.fetch_add(1);
        }
        platform::FlushVolume(survey_.folder);
        Count(attributeBytes_);
        attributeBytes_ = 0;
    }

    // Files that hold nothing but extended attributes of fresh bytes, until not even the smallest one fits. The
    // first was made before the fill: a full btrfs may refuse even to make a file.
    template <typename More>
    void FillAttributes(const More& more) {
        std::size_t size = kLargestAttribute;
        std::uint64_t limit = kAttributesPerFile;
        while (more()) {
            if (!holder_ || holderAttributes_ >= limit) {
                if (OpenHolder())
                    limit = kAttributesPerFile;
                else if (holder_ && limit < kMostAttributesPerFile)
                    limit = kMostAttributesPerFile;
                else
                    return;
            }
            while (holderAttributes_ < limit && size >= kSmallestAttribute && !Stopped()) {
                bytes_.Fill(piece_.data(), size);
                const FillWrite wrote = holder_->AddAttribute(holderAttributes_, piece_.data(), size);
                if (wrote.end == FillEnd::Done) {
                    attributeBytes_ += wrote.bytes;
                    if (holderAttributes_++ == 0) control_.smallFiles.fetch_add(1);
                } else if (wrote.end == FillEnd::Refused) {
                    return;  // no attributes here at all
                } else {
                    size /= 2;
                }
            }
            if (holderAttributes_ < limit) return;
        }
    }

    bool OpenHolder() {
        const std::uint64_t number = ++names_;
        auto created = FillFile::CreateNamed(SmallFilePath(number));
        if (!created) return false;
        small_.push_back(number);
        holder_.emplace(std::move(*created));
        holderAttributes_ = 0;
        return true;
    }

    // A fill name padded with letters and digits to a length most file systems take; the same for the same number.
    std::string LongName(std::uint64_t number) const {
        static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string name = NameOf(number) + "-";
        std::uint64_t state = tag_ ^ (number * 0x9E3779B97F4A7C15ull);
        while (name.size() < kLongNameLength) {
            state ^= state >> 33;
            state *= 0xFF51AFD7ED558CCDull;
            state ^= state >> 29;
            name += kLetters[state % (sizeof kLetters - 1)];
        }
        return name;
    }

    // Everything the fill made goes; a file system that refuses for lack of space is given time to free it. The
    // named files go first: on btrfs their attributes fill the metadata that freeing the large files' blocks needs
    // as well, and with it full every delete waits for the file system to write its records out first.
    void RemoveAll(FreeSpaceOutcome& outcome) {
        holder_.reset();
        const std::string& flushFolder = survey_.folder;
        for (int round = 0; round < kDeleteRounds && !small_.empty(); ++round) {
            if (round > 0) {
                std::this_thread::sleep_for(kDeletePause);
                platform::FlushVolume(flushFolder);
            }
            // While the large files still hold their blocks, the first refusal ends the round: the rest wait for
            // the space the large files give back, not each for a flush of its own.
            const bool largeOpen = !large_.empty();
            std::vector<std::uint64_t> kept;
            for (std::size_t i = 0; i < small_.size(); ++i) {
                const auto removed = platform::RemoveFile(SmallFilePath(small_[i]));
                if (removed || removed.failure().error == platform::FileError::NotFound) continue;
                kept.push_back(small_[i]);
                if (largeOpen) {
                    kept.insert(kept.end(), small_.begin() + static_cast<std::ptrdiff_t>(i) + 1, small_.end());
                    break;
                }
            }
            small_.swap(kept);
            large_.clear();
        }
        large_.clear();  // also when there was no named file
        hold_.reset();
        if (!made_.empty()) RemoveFillFolder(made_, false);
        platform::FlushVolume(flushFolder);
        if (!small_.empty()) {
            outcome.leftovers = true;
            outcome.leftoverFolder = made_;
        }
    }

    const FreeSpaceSurvey& survey_;
    const platform::Volume& volume_;
    FreeSpaceControl& control_;
    random::PassBytes bytes_;
    std::vector<std::uint8_t> piece_;
    std::uint64_t tag_ = 0;
    std::string runTag_;
    std::uint64_t names_ = 0;
    bool placeChosen_ = false;
    std::string place_;
    std::string made_;
    std::optional<platform::FillFolderHold> hold_;  // tells the scan of another copy that this fill runs
    bool unnamedTried_ = false;
    std::string unnamedFolder_;
    std::optional<PieceMaker> maker_;  // while the large files and their last blocks are written
    std::vector<FillFile> large_;
    std::vector<std::uint64_t> small_;
    std::optional<FillFile> holder_;  // the file that takes the attributes now
    std::uint64_t holderAttributes_ = 0;
    std::uint64_t unflushed_ = 0;
    std::uint64_t attributeBytes_ = 0;
    int unflushedPieces_ = 0;
    std::uint64_t startFree_ = 0;
    bool changed_ = false;
    int failureCode_ = 0;
};

}  // namespace

std::optional<FreeSpaceSurvey> SurveyFreeSpace(const std::string& folder, int& systemCode) {
    systemCode = 0;
    const auto volume = platform::QueryVolume(folder);
    if (!volume) {
        systemCode = volume.failure().systemCode;
        return std::nullopt;
    }
    FreeSpaceSurvey survey;
    survey.folder = folder;
    survey.mountPoint = volume->mountPoint;
    survey.fileSystem = volume->kind;
    survey.freeBytes = volume->space.available;
    survey.withheldBytes =
        volume->space.free > volume->space.available ? volume->space.free - volume->space.available : 0;
    if (const auto trash = platform::TrashOfVolume(*volume)) {
        survey.trashFolder = trash->folder;
        survey.trashBytes = trash->bytes;
    }
    survey.flash = volume->flash;
    return survey;
}

FreeSpaceOutcome WipeFreeSpace(const FreeSpaceSurvey& survey, FreeSpaceControl& control) {
    const auto volume = platform::QueryVolume(survey.folder);
    if (!volume) {
        FreeSpaceOutcome outcome;
        outcome.systemCode = volume.failure().systemCode;
        return outcome;
    }
    Filler filler(survey, *volume, control);
    return filler.Run();
}

std::uint32_t RemoveFillLeftovers(const std::vector<std::string>& roots) {
    std::uint32_t removed = 0;
    for (const std::string& root : roots)
        removed += RemoveFillFolder(platform::JoinPath(root, platform::FillFolderName()), true);
    return removed;
}

std::uint32_t RemoveFillLeftovers() {
    std::uint32_t removed = RemoveFillLeftovers(platform::LocalVolumeRoots());
    if (const auto cache = platform::UserCacheFolder())
        removed += RemoveFillFolder(platform::JoinPath(*cache, kCacheFillFolder), true);
    return removed;
}

}  // namespace blanq
