#include "core/U_Vidozad.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <system_error>

#include "core/U_Random.h"
#include "platform/Clock.h"
#include "platform/ContentPlacement.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandle.h"
#include "platform/Paths.h"

namespace blanq {
namespace {

using platform::ExclusiveWritableFile;
using platform::FileFailure;
using platform::FileResult;

// What the user reads of the file listed and of the obstacles that leave it as it was.
constexpr char kFileChangedText[] =
    "原因: 该名称下已不是列出时的那个文件 (已被移走、换成了另一个文件或被重新保存), 未做任何处理; "
    "如要删除现在的文件, 请将其重新添加到列表";
constexpr char kInUseText[] =
    "原因: 文件正被另一个程序使用 (已被锁定或正作为程序运行), 文件未被改动; 请关闭该程序, 然后再按 删除";
constexpr char kOpenRefusedText[] = "原因: 无法打开文件进行覆盖写入, 文件未被改动";
constexpr char kPassStoppedText[] = "原因: 覆盖被中断, 内容已被部分覆盖, 文件未被删除; 再次运行可将其销毁";
constexpr char kTruncateRefusedText[] = "文件未能截断为 0 字节";

constexpr std::uint8_t kFirstPattern = 0xAA;
constexpr std::uint8_t kSecondPattern = 0x55;
// Fill values are drawn below 255, so 255 itself never comes up.
constexpr std::uint32_t kFillValueRange = 255;

// Opens the file for the destructive steps. Content that other names still share is not ours to destroy, and a
// file another program holds locked is left alone: in both cases the passes and the truncation are skipped and
// the delete alone decides. Why the file was not opened goes to kept when one is given.
bool ReadyForDestruction(const FileResult<>& opened, ExclusiveWritableFile& file, WipeReason* kept) {
    if (!opened) {
        if (kept) {
            if (opened.failure().error == platform::FileError::Locked) kept->contentKept = ContentKept::Locked;
            if (opened.failure().error == platform::FileError::AccessDenied)
                kept->contentKept = ContentKept::Unwritable;
        }
        return false;
    }
    if (const std::uint64_t names = file.LinkCount().value_or(0); names > 1) {
        file.Close();
        if (kept) {
            kept->contentKept = ContentKept::SharedByNames;
            kept->sharedNames = names;
        }
        return false;
    }
    return true;
}

bool OpenForDestruction(const std::string& fileName, ExclusiveWritableFile& file, WipeReason* kept = nullptr) {
    return ReadyForDestruction(ExclusiveWritableFile::Open(fileName, file), file, kept);
}

// Why writing over the open file would not reach its content, as a notice; No when it would.
ContentKept KeptBy(const platform::ContentPlacement& placement) {
    switch (placement.placement) {
        case platform::Placement::InPlace: return ContentKept::No;
        case platform::Placement::CopyOnWrite: return ContentKept::CopyOnWrite;
        case platform::Placement::LogStructured: return ContentKept::LogStructured;
        case platform::Placement::SharedBlocks: return ContentKept::SharedBlocks;
        case platform::Placement::Overlay: return ContentKept::Overlay;
        case platform::Placement::DataJournal: return ContentKept::DataJournal;
        case platform::Placement::Remote: return ContentKept::Remote;
        case platform::Placement::Compressed: return ContentKept::Compressed;
        case platform::Placement::InlineData: return ContentKept::InlineData;
        case platform::Placement::JournaledFile: return ContentKept::JournaledFile;
    }
    return ContentKept::No;
}

// True when writing over the open file reaches its content; otherwise the notice goes to reason.
bool OverwritesInPlace(const ExclusiveWritableFile& file, WipeReason& reason) {
    const platform::ContentPlacement placement = platform::QueryContentPlacement(file.Native());
    const ContentKept kept = KeptBy(placement);
    if (kept == ContentKept::No) return true;
    reason.contentKept = kept;
    reason.fileSystem = placement.fileSystem;
    return false;
}

// A pass that found the file at another length than it began with.
class LengthChangedError : public std::system_error {
public:
    LengthChangedError() : std::system_error(EIO, std::generic_category(), "the file's length changed in the pass") {}
};

// The code is the one the platform layer read from the system for the call that failed.
[[noreturn]] void ThrowPassFailure(const FileFailure& failure, const char* what) {
    throw std::system_error(failure.systemCode, std::system_category(), what);
}

}  // namespace

void FillStream(MemoryStream& stream, std::uint8_t value) {
    std::fill(stream.data.begin(), stream.data.end(), value);
    stream.position = 0;
}

std::string TVidozad::MakeRandomName() {
    random::Randomize();
    std::string name;
    name.reserve(kRandomNameLength);
    // Every letter of the alphabet, its closing NUL aside.
    constexpr auto kLetters = static_cast<std::uint32_t>(std::size(kRandomNameAlphabet) - 1);
    for (int i = 0; i < kRandomNameLength; ++i) name += kRandomNameAlphabet[random::Random(kLetters)];
    return name;
}

bool TVidozad::RenameToRandom(platform::FolderEntry& entry, const std::string& name, WipeReason& reason) {
    // The move never replaces an entry that already bears the new name, otherwise a colliding stranger would be
    // destroyed in the file's place; the entry keeps the name it has when the move does not take effect.
    const auto moved = entry.RenameNoReplace(MakeRandomName());
    if (!moved) {
        reason.renameRefused = true;
        reason.renameCode = moved.failure().systemCode;
        return true;
    }
    // Linux moves by name: had someone put another entry under the name after it was opened, that one moved. The move
    // back is by name too, so it is that entry that gets its name back, unless the name has been taken meanwhile.
    if (entry.StillNamed()) return true;
    const std::string taken = entry.Name();
    if (!entry.RenameNoReplace(name)) reason.leftUnder = taken;
    return false;
}

void TVidozad::OverwritePass(ExclusiveWritableFile& file, std::uint8_t value) {
    const auto measured = file.Length();
    if (!measured) ThrowPassFailure(measured.failure(), "cannot read the file length");
    const std::int64_t length = *measured;
    MemoryStream buffer;
    buffer.data.resize(static_cast<std::size_t>(std::min<std::int64_t>(length, kFillChunkSize)));
    FillStream(buffer, value);
    std::int64_t offset = 0;
    while (offset < length) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(length - offset, buffer.data.size()));
        if (const auto written = file.WriteAt(offset, buffer.data.data(), piece); !written)
            ThrowPassFailure(written.failure(), "fill pass write refused");
        // Writing back each piece at once keeps the disk busy during the pass instead of leaving it all to the
        // final flush, which then has little left to do.
        file.StartWriteBack(offset, static_cast<std::int64_t>(piece));
        offset += static_cast<std::int64_t>(piece);
    }
    // An overwrite left in the page cache may never reach the disk before the file is deleted.
    if (length > 0) {
        if (const auto synced = file.Sync(); !synced) ThrowPassFailure(synced.failure(), "fill pass not flushed");
    }
}

void TVidozad::OverwriteOnce(ExclusiveWritableFile& file) {
    random::Randomize();
    OverwritePass(file, static_cast<std::uint8_t>(random::Random(kFillValueRange)));
}

void TVidozad::OverwriteThrice(ExclusiveWritableFile& file) {
    random::Randomize();
    OverwritePass(file, kFirstPattern);
    OverwritePass(file, kSecondPattern);
    OverwritePass(file, static_cast<std::uint8_t>(random::Random(kFillValueRange)));
}

bool TVidozad::OverwriteRandom(ExclusiveWritableFile& file) {
    const auto measured = file.Length();
    if (!measured) ThrowPassFailure(measured.failure(), "cannot read the file length");
    const std::int64_t length = *measured;
    const auto report = [this, length](std::int64_t done) {
        if (!Control || length <= 0) return;
        Control->permille.store(static_cast<std::uint32_t>(static_cast<double>(done) / static_cast<double>(length) *
                                                           PassControl::kPassScale),
                                std::memory_order_relaxed);
    };
    const auto stopRequested = [this] { return Control && Control->stop.load(std::memory_order_relaxed); };
    report(0);
    random::PassBytes bytes;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(length, kFillChunkSize)));
    bool stopped = false;
    bool wrote = false;
    std::int64_t position = 0;
    // Only the ranges that hold data: the holes of a sparse file stay holes, and the disk is not filled up.
    while (position < length && !stopped) {
        const auto range = platform::NextDataRange(file.Native(), position, length);
        if (!range) break;
        std::int64_t offset = range->offset;
        const std::int64_t end = range->offset + range->length;
        while (offset < end) {
            if (stopRequested()) {
                stopped = true;
                break;
            }
            const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(end - offset, buffer.size()));
            // Fresh bytes for every piece: storage that deduplicates or compresses keeps no block of the old.
            bytes.Fill(buffer.data(), piece);
            if (const auto written = file.WriteAt(offset, buffer.data(), piece); !written)
                ThrowPassFailure(written.failure(), "random pass write refused");
            wrote = true;
            if (offset + static_cast<std::int64_t>(piece) < length)
                file.StartWriteBack(offset, static_cast<std::int64_t>(piece));
            offset += static_cast<std::int64_t>(piece);
            report(offset);
        }
        position = end;
    }
    // Another program that wrote beside the lock has moved the end: what lies past the old end was not overwritten.
    if (file.Length().value_or(-1) != length) throw LengthChangedError();
    // A stopped pass leaves the file for a later run: waiting for the disk would only hold up the stop.
    if (wrote && !stopped) {
        if (const auto synced = file.Sync(); !synced) ThrowPassFailure(synced.failure(), "random pass not flushed");
    }
    if (!stopped) report(length);
    return !stopped;
}

bool TVidozad::TruncateFile(ExclusiveWritableFile& file, int& systemCode) {
    const auto cut = file.SetLength(0);
    systemCode = cut ? 0 : cut.failure().systemCode;
    return static_cast<bool>(cut);
}

namespace {

WipeReason ReasonOf(const platform::FileFailure& failure) {
    switch (failure.error) {
        case platform::FileError::NotFound: return {WipeFailure::Missing, 0};
        case platform::FileError::Folder: return {WipeFailure::Folder, 0};
        case platform::FileError::NotRegular: return {WipeFailure::NotRegularFile, 0};
        case platform::FileError::Locked: return {WipeFailure::Locked, 0};
        case platform::FileError::AccessDenied: return {WipeFailure::FolderDenied, failure.systemCode};
        case platform::FileError::None:
        case platform::FileError::TooLarge:
        case platform::FileError::Other: break;
    }
    return {WipeFailure::DeleteRefused, failure.systemCode};
}

}  // namespace

namespace {

// Names of the system's device space (\\.\PhysicalDrive0, \\?\GLOBALROOT\Device\...) open disks and devices, not
// files: the engine refuses them whatever the size query of such a device would say.
bool NamesDevice([[maybe_unused]] const std::string& fileName) {
#ifdef _WIN32
    std::string head = fileName.substr(0, 15);
    std::replace(head.begin(), head.end(), '/', '\\');
    std::transform(head.begin(), head.end(), head.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return head.rfind("\\\\.\\", 0) == 0 || head.rfind("\\\\?\\GLOBALROOT\\", 0) == 0 || head.rfind("\\??\\", 0) == 0;
#else
    return false;
#endif
}

}  // namespace

namespace {

// Runs a wipe of the entry of fileName in its folder; the random name a file was left under is given with that
// folder, also when a pass throws.
template <typename Wipe>
bool WithFolderOfLeftName(const std::string& fileName, WipeReason& reason, Wipe wipe) {
    const auto withFolder = [&] {
        if (!reason.leftUnder.empty()) reason.leftUnder = platform::FolderPartOf(fileName) + reason.leftUnder;
    };
    try {
        const bool destroyed = wipe();
        withFolder();
        return destroyed;
    } catch (...) {
        withFolder();
        throw;
    }
}

}  // namespace

namespace {

bool PassAsked(std::uint8_t mode) {
    return mode == TVidozad::kModeOnce || mode == TVidozad::kModeThrice || mode == TVidozad::kModeRandomPass;
}

// The fill modes seed the generator whether or not their passes can run.
void SeedForPassesNotRun(std::uint8_t mode) {
    if (mode == TVidozad::kModeOnce || mode == TVidozad::kModeThrice) random::Randomize();
}

void Refuse(WipeReason& reason, WipeFailure failure, int systemCode = 0) {
    reason.failure = failure;
    reason.systemCode = systemCode;
}

enum class Opening {
    Opened,   // open for the passes and the truncation
    Passed,   // not opened for a lasting reason, now in reason: the name still goes
    Refused,  // not opened for a passing reason, now in reason: nothing is to be done to the file
};

// Opens the entry's file for the passes and the truncation before anything else is done to it: a file another
// program holds, or one it cannot open for a reason that may pass, keeps its name and its content.
Opening OpenEntryForDestruction(const platform::FolderEntry& entry, ExclusiveWritableFile& file, bool passAsked,
                                WipeReason& reason) {
    const auto opened = entry.OpenForWrite(file);
    if (opened)
        return ReadyForDestruction(opened, file, passAsked ? &reason : nullptr) ? Opening::Opened : Opening::Passed;
    const FileFailure& failure = opened.failure();
    switch (failure.error) {
        // A file this user may not write stays what it is for good: only its name can go.
        case platform::FileError::AccessDenied:
            if (passAsked) reason.contentKept = ContentKept::Unwritable;
            return Opening::Passed;
        case platform::FileError::Locked: Refuse(reason, WipeFailure::InUse); return Opening::Refused;
        // What was opened as the entry is no longer under its name.
        case platform::FileError::NotRegular: Refuse(reason, WipeFailure::FileChanged); return Opening::Refused;
        default: Refuse(reason, WipeFailure::OpenRefused, failure.systemCode); return Opening::Refused;
    }
}

}  // namespace

bool TVidozad::WipeEntry(const platform::FolderHandle& folder, const std::string& name, std::uint8_t mode,
                         bool truncate, WipeReason& reason, const std::optional<platform::EntryIdentity>* listed) {
    reason = {};
    // A name that ends in a delimiter names the folder itself.
    if (name.empty()) {
        Refuse(reason, WipeFailure::Folder);
        return false;
    }

    // 1. The entry, opened as itself, and the one listed.
    platform::FolderEntry entry;
    if (const auto opened = platform::FolderEntry::Open(folder, name, entry); !opened) {
        SeedForPassesNotRun(mode);
        const WipeReason refused = ReasonOf(opened.failure());
        Refuse(reason, refused.failure, refused.systemCode);
        reason.renameRefused = RandomRename;
        reason.renameCode = RandomRename ? opened.failure().systemCode : 0;
        return false;
    }
    const auto status = entry.Status();
    // A folder keeps its name and everything in it: it is no file to destroy.
    if (status && status->kind == platform::EntryKind::Directory) {
        Refuse(reason, WipeFailure::Folder);
        return false;
    }
    if (listed && !(*listed && entry.Is(**listed))) {
        SeedForPassesNotRun(mode);
        Refuse(reason, WipeFailure::FileChanged);
        return false;
    }
    const bool regular = status && status->kind == platform::EntryKind::Regular;

    // 2. Opened for writing before its name is touched. Read-only is cleared only where the passes or the truncation
    // need the file writable, and only when no other name shares its content: those names keep their protection, as
    // the content is not destroyed then either.
    const bool passAsked = PassAsked(mode);
    const bool destroysContent = truncate || passAsked;
    // A link goes as the link: what it leads to is never opened.
    if (passAsked && status && status->kind == platform::EntryKind::Symlink)
        reason.contentKept = ContentKept::SymbolicLink;
    ExclusiveWritableFile file;
    bool opened = false;
    if (destroysContent && regular) {
        const bool madeWritable =
            !status->ownerWritable && status->linkCount == 1 && entry.AddOwnerWritePermissionToSoleName();
        const Opening opening = OpenEntryForDestruction(entry, file, passAsked, reason);
        if (opening == Opening::Refused) {
            if (madeWritable) entry.RemoveOwnerWritePermission();
            SeedForPassesNotRun(mode);
            return false;
        }
        opened = opening == Opening::Opened;
    }

    // 3. The random name.
    if (BeforeRenameForTesting) BeforeRenameForTesting();
    if (RandomRename && !RenameToRandom(entry, name, reason)) {
        SeedForPassesNotRun(mode);
        Refuse(reason, WipeFailure::FileChanged);
        return false;
    }
    // The file stays under the working name when a later step fails; only a random name is news to the user.
    const auto leaveUnder = [&] {
        if (entry.Name() != name) reason.leftUnder = entry.Name();
    };

    // 4. The passes, on the descriptor opened from the entry itself: a name swapped for a link between two steps
    // cannot send a later step to another file.
    bool stopped = false;
    try {
        if (mode == kModeOnce) {
            if (opened)
                OverwriteOnce(file);
            else
                random::Randomize();
        } else if (mode == kModeThrice) {
            if (opened)
                OverwriteThrice(file);
            else
                random::Randomize();
        } else if (mode == kModeRandomPass && opened && OverwritesInPlace(file, reason)) {
            stopped = !OverwriteRandom(file);
            if (!stopped) reason.contentGone = true;
        }
    } catch (const LengthChangedError&) {
        Refuse(reason, WipeFailure::LengthChanged);
        leaveUnder();
        throw;
    } catch (const std::system_error& e) {
        Refuse(reason, WipeFailure::FillPassFailed, e.code().value());
        leaveUnder();
        throw;
    }
    if (stopped) {
        // Neither cut nor deleted: a later run can still reach what the pass did not. It gets its name back where
        // no other entry took it meanwhile.
        file.Close();
        if (entry.Name() != name) entry.RenameNoReplace(name);
        Refuse(reason, WipeFailure::PassStopped);
        leaveUnder();
        return false;
    }
    if (opened && (mode == kModeOnce || mode == kModeThrice)) reason.contentGone = true;

    // 5. The cut to length 0.
    if (truncate && opened) {
        int code = 0;
        if (TruncateFile(file, code)) {
            reason.contentGone = true;
        } else {
            reason.truncateRefused = true;
            reason.truncateCode = code;
        }
    }
    file.Close();

    // 6. The delete, of this very entry only.
    leaveUnder();
    if (!entry.StillNamed()) {
        Refuse(reason, WipeFailure::FileChanged);
        return false;
    }
    // A read-only file with other names keeps its attribute there; this name goes all the same.
    const auto removed = entry.Remove();
    if (removed) {
        reason.leftUnder.clear();
        return true;
    }
    const WipeReason refused = ReasonOf(removed.failure());
    Refuse(reason, refused.failure, refused.systemCode);
    return false;
}

bool TVidozad::WipeListedFile(const std::string& fileName, const std::optional<platform::FolderIdentity>& listedFolder,
                              const std::optional<platform::EntryIdentity>& listedFile, std::uint8_t mode,
                              bool truncate, WipeReason& reason) {
    reason = {};
    if (!listedFolder) {
        reason = {WipeFailure::FolderUnknown, 0};
        return false;
    }
    if (NamesDevice(fileName)) {
        reason = {WipeFailure::NotRegularFile, 0};
        return false;
    }
    platform::FolderHandle folder;
    switch (platform::FolderHandle::Open(platform::FolderPartOf(fileName), *listedFolder, folder)) {
        case platform::FolderOpenResult::Opened: break;
        case platform::FolderOpenResult::Missing: reason = {WipeFailure::Missing, 0}; return false;
        case platform::FolderOpenResult::Changed: reason = {WipeFailure::FolderChanged, 0}; return false;
        case platform::FolderOpenResult::Locked: reason = {WipeFailure::Locked, 0}; return false;
    }
    const std::string name = platform::NamePartOf(fileName);
    if (!WithFolderOfLeftName(fileName, reason,
                              [&] { return WipeEntry(folder, name, mode, truncate, reason, &listedFile); }))
        return false;
    // The name must name no file of that folder any more: another program's new file under it would still be there.
    const auto left = folder.QueryEntry(name);
    if (left && left->kind != platform::EntryKind::Directory) {
        reason.failure = WipeFailure::StillThere;
        reason.systemCode = 0;
        return false;
    }
    return true;
}

std::string WipeReasonText(const WipeReason& reason) {
    const auto withSystemWords = [&reason](std::string text) {
        if (reason.systemCode != 0)
            text +=
                " (" + platform::SystemErrorText(reason.systemCode) + ", " + std::to_string(reason.systemCode) + ")";
        return text;
    };
    switch (reason.failure) {
        case WipeFailure::None: return {};
        case WipeFailure::Missing: return "原因: 文件不存在";
        case WipeFailure::Folder: return "原因: 这是一个文件夹, 文件夹不会被删除";
        case WipeFailure::NotRegularFile: return "原因: 不是普通文件";
        case WipeFailure::Locked: return "原因: 文件被另一个程序锁定";
        case WipeFailure::FolderDenied: return withSystemWords("原因: 文件夹拒绝了删除的权限");
        case WipeFailure::DeleteRefused: return withSystemWords("原因: 系统拒绝删除");
        case WipeFailure::FillPassFailed: return withSystemWords("原因: 覆盖写入失败");
        case WipeFailure::StillThere: return "原因: 删除后该名称仍指向一个文件";
        case WipeFailure::Unexpected: return "原因: 处理时发生意外错误";
        case WipeFailure::LengthChanged: return "原因: 覆盖期间文件长度被改变, 覆盖失败";
        case WipeFailure::FolderChanged:
            return "原因: 文件所在的文件夹已不是列出文件时的那个文件夹 (已被移走或换成了链接), 未做任何处理";
        case WipeFailure::FolderUnknown: return "原因: 列出文件时其所在的文件夹不存在, 未做任何处理";
        case WipeFailure::FileChanged: return kFileChangedText;
        case WipeFailure::InUse: return kInUseText;
        case WipeFailure::OpenRefused: return withSystemWords(kOpenRefusedText);
        case WipeFailure::PassStopped: return kPassStoppedText;
    }
    return {};
}

namespace {

std::string ContentKeptText(const WipeReason& reason) {
    // " (btrfs) " where the file system is known.
    const std::string named = reason.fileSystem.empty() ? std::string() : " (" + reason.fileSystem + ") ";
    switch (reason.contentKept) {
        case ContentKept::No: return {};
        case ContentKept::SharedByNames:
            return "内容未被覆盖: 该内容由 " + std::to_string(reason.sharedNames) +
                   " 个名称共用 (硬链接), 只删除了这一个名称";
        case ContentKept::SymbolicLink: return "内容未被覆盖: 这是一个符号链接, 只删除链接本身, 其目标未被触及";
        case ContentKept::Locked: return "内容未被覆盖: 文件被另一个程序占用";
        case ContentKept::Unwritable: return "内容未被覆盖: 没有写入该文件的权限";
        case ContentKept::CopyOnWrite:
            return "内容未被覆盖: 文件位于写时复制文件系统" + named +
                   "上, 覆盖写入不会落在原来的数据块上, 只截断并删除了文件";
        case ContentKept::LogStructured:
            return "内容未被覆盖: 文件位于日志结构文件系统" + named +
                   "上, 覆盖写入不会落在原来的数据块上, 只截断并删除了文件";
        case ContentKept::SharedBlocks:
            return "内容未被覆盖: 文件的数据块与另一个文件或快照共用 (写时复制), 只截断并删除了文件";
        case ContentKept::Overlay: return "内容未被覆盖: 文件位于叠加文件系统 (overlay) 上, 无法判断下层是否保留内容";
        case ContentKept::DataJournal:
            return "内容未被覆盖: 文件位于以 data=journal 挂载的 ext4 上, 日志中会留下内容的副本";
        case ContentKept::Remote:
            return "内容未被覆盖: 文件位于网络或 FUSE 文件系统" + named + "上, 无法判断覆盖写入落在何处";
        case ContentKept::Compressed: return "内容未被覆盖: 这是一个压缩文件, 覆盖写入不会落在原来的数据块上";
        case ContentKept::InlineData:
            return "内容未被覆盖: 文件的内容以内联数据存放在文件系统" + named +
                   "的元数据中, 覆盖写入不会落在原来的位置上, 只截断并删除了文件";
        case ContentKept::JournaledFile:
            return "内容未被覆盖: 文件带有数据日志标志 (chattr +j), 其内容经过 ext4 的日志, 日志中会留下内容的副本";
    }
    return {};
}

}  // namespace

std::string WipeNoticeText(const WipeReason& reason) {
    std::string text = ContentKeptText(reason);
    if (reason.truncateRefused) {
        if (!text.empty()) text += "\n";
        text += kTruncateRefusedText;
        if (reason.truncateCode != 0)
            text += " (" + platform::SystemErrorText(reason.truncateCode) + ", " + std::to_string(reason.truncateCode) +
                    ")";
    }
    return text;
}

bool WipeHasNotice(const WipeReason& reason) { return reason.contentKept != ContentKept::No || reason.truncateRefused; }

std::string WipeLeftUnderText(const WipeReason& reason) {
    return reason.leftUnder.empty() ? std::string() : "文件留在随机名称下: " + reason.leftUnder;
}

std::string WipeSummaryText(const WipeReason& reason, bool destroyed) {
    std::string text;
    const auto line = [&text](const std::string& more) {
        if (more.empty()) return;
        if (!text.empty()) text += "\n";
        text += more;
    };
    if (!destroyed) {
        line(WipeReasonText(reason.failure == WipeFailure::None ? WipeReason{WipeFailure::StillThere, 0} : reason));
        if (reason.contentGone && reason.failure != WipeFailure::FillPassFailed &&
            reason.failure != WipeFailure::LengthChanged)
            line("内容已被清除, 但名称仍在");
        line(WipeLeftUnderText(reason));
    }
    line(WipeNoticeText(reason));
    return text;
}

// ---- Only for the tests and the benchmark: the engine's steps by path ----

std::string TVidozad::RenameToRandom(std::string fileName) {
    WipeReason ignored;
    return RenameToRandom(fileName, ignored);
}

std::string TVidozad::RenameToRandom(const std::string& fileName, WipeReason& reason) {
    // A folder keeps its name.
    const auto entry = platform::QueryEntry(fileName);
    if (entry && entry->kind == platform::EntryKind::Directory) return fileName;
    const std::string newName = platform::FolderOfPath(fileName) + MakeRandomName();
    // The move never replaces an entry that already bears the new name; only a move that took effect counts,
    // otherwise a colliding stranger would be destroyed in the file's place.
    const auto moved = platform::RenameNoReplace(fileName, newName);
    if (moved && platform::QueryEntry(newName)) return newName;
    reason.renameRefused = true;
    reason.renameCode = moved.failure().systemCode;
    return fileName;
}

void TVidozad::OverwritePass(std::string fileName, std::uint8_t value) {
    ExclusiveWritableFile file;
    if (!OpenForDestruction(fileName, file)) return;
    OverwritePass(file, value);
}

void TVidozad::OverwriteOnce(std::string fileName) {
    ExclusiveWritableFile file;
    if (!OpenForDestruction(fileName, file)) {
        random::Randomize();  // the seeding happens whether or not the pass can run
        return;
    }
    OverwriteOnce(file);
}

void TVidozad::OverwriteThrice(std::string fileName) {
    ExclusiveWritableFile file;
    if (!OpenForDestruction(fileName, file)) {
        random::Randomize();
        return;
    }
    OverwriteThrice(file);
}

void TVidozad::OverwriteRandom(std::string fileName, WipeReason& reason) {
    ExclusiveWritableFile file;
    if (!OpenForDestruction(fileName, file, &reason) || !OverwritesInPlace(file, reason)) return;
    if (!OverwriteRandom(file)) reason.failure = WipeFailure::PassStopped;
}

void TVidozad::TruncateFile(std::string fileName) {
    try {
        ExclusiveWritableFile file;
        int ignored = 0;
        if (OpenForDestruction(fileName, file)) TruncateFile(file, ignored);
    } catch (...) {
    }
}

bool TVidozad::WipeFile(std::string fileName, std::uint8_t mode, bool truncate) {
    WipeReason reason;
    return WipeFile(std::move(fileName), mode, truncate, reason);
}

bool TVidozad::WipeFile(std::string fileName, std::uint8_t mode, bool truncate, WipeReason& reason) {
    reason = {};
    if (NamesDevice(fileName)) {
        reason = {WipeFailure::NotRegularFile, 0};
        return false;
    }
    // The folder as the name leads to it now, resolved once; a folder swapped on the way later changes nothing.
    const std::string folderPart = platform::FolderPartOf(fileName);
    platform::FolderHandle folder;
    const auto identity = platform::IdentifyFolder(folderPart);
    if (!identity ||
        platform::FolderHandle::Open(folderPart, *identity, folder) != platform::FolderOpenResult::Opened) {
        if (mode == kModeOnce || mode == kModeThrice) random::Randomize();  // seeded whether or not a pass runs
        reason = {WipeFailure::Missing, 0};
        return false;
    }
    return WithFolderOfLeftName(
        fileName, reason, [&] { return WipeFile(folder, platform::NamePartOf(fileName), mode, truncate, reason); });
}

bool TVidozad::WipeFile(const platform::FolderHandle& folder, std::string name, std::uint8_t mode, bool truncate,
                        WipeReason& reason) {
    return WipeEntry(folder, name, mode, truncate, reason, nullptr);
}

}  // namespace blanq
