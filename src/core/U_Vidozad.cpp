#include "core/U_Vidozad.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/U_Random.h"
#include "platform/FileSystem.h"

namespace blanq {
namespace {

using platform::ExclusiveWritableFile;
using platform::OpenForWriteResult;

constexpr std::uint8_t kFirstPattern = 0xAA;
constexpr std::uint8_t kSecondPattern = 0x55;
// Fill values are drawn below 255, so 255 itself never comes up.
constexpr std::uint32_t kFillValueRange = 255;

// The folder part of a path, delimiter included; empty when the name has no folder.
std::string FolderOf(const std::string& path) {
    const auto slash = platform::LastPathDelimiter(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Opens the file for the destructive steps. Content that other names still share is not ours to destroy, and a
// file another program holds locked is left alone: in both cases the passes and the truncation are skipped and
// the delete alone decides.
bool OpenForDestruction(const std::string& fileName, ExclusiveWritableFile& file) {
    if (ExclusiveWritableFile::Open(fileName, file) != OpenForWriteResult::Opened) return false;
    if (file.LinkCount() > 1) {
        file.Close();
        return false;
    }
    return true;
}

[[noreturn]] void ThrowPassFailure(const char* what) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(), what);
}

}  // namespace

void FillStream(MemoryStream& stream, std::uint8_t value) {
    stream.position = 0;
    std::fill(stream.data.begin(), stream.data.end(), value);
    stream.position = 0;
}

std::string TVidozad::MakeRandomName() {
    random::Randomize();
    std::string name;
    name.reserve(kRandomNameLength);
    for (int i = 0; i < kRandomNameLength; ++i) name += kRandomNameAlphabet[random::Random(62)];
    return name;
}

std::string TVidozad::RenameToRandom(std::string fileName) {
    // A folder keeps its name.
    const auto entry = platform::QueryEntry(fileName);
    if (entry && entry->kind == platform::EntryKind::Directory) return fileName;
    const std::string newName = FolderOf(fileName) + MakeRandomName();
    // The move never replaces an entry that already bears the new name; only a move that took effect counts,
    // otherwise a colliding stranger would be destroyed in the file's place.
    const bool moved = platform::RenameNoReplace(fileName, newName);
    if (moved && platform::QueryEntry(newName)) return newName;
    return fileName;
}

void TVidozad::OverwritePass(ExclusiveWritableFile& file, std::uint8_t value) {
    const std::int64_t length = file.Length();
    if (length < 0) ThrowPassFailure("cannot read the file length");
    MemoryStream buffer;
    buffer.data.resize(static_cast<std::size_t>(std::min<std::int64_t>(length, kFillChunkSize)));
    FillStream(buffer, value);
    std::int64_t offset = 0;
    while (offset < length) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(length - offset, buffer.data.size()));
        if (!file.WriteAt(offset, buffer.data.data(), piece)) ThrowPassFailure("fill pass write refused");
        // Writing back each piece at once keeps the disk busy during the pass instead of leaving it all to the
        // final flush, which then has little left to do.
        file.StartWriteBack(offset, static_cast<std::int64_t>(piece));
        offset += static_cast<std::int64_t>(piece);
    }
    // An overwrite left in the page cache may never reach the disk before the file is deleted.
    if (length > 0 && !file.Sync()) ThrowPassFailure("fill pass not flushed");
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

void TVidozad::TruncateFile(ExclusiveWritableFile& file) { file.SetLength(0); }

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

void TVidozad::TruncateFile(std::string fileName) {
    try {
        ExclusiveWritableFile file;
        if (OpenForDestruction(fileName, file)) TruncateFile(file);
    } catch (...) {
    }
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
        case platform::FileError::Other: break;
    }
    return {WipeFailure::DeleteRefused, failure.systemCode};
}

}  // namespace

bool TVidozad::WipeFile(std::string fileName, std::uint8_t mode, bool truncate) {
    WipeReason reason;
    return WipeFile(std::move(fileName), mode, truncate, reason);
}

bool TVidozad::WipeFile(std::string fileName, std::uint8_t mode, bool truncate, WipeReason& reason) {
    reason = {};
    const auto entry = platform::QueryEntry(fileName);
    // A folder keeps its name and everything in it: it is no file to destroy.
    if (entry && entry->kind == platform::EntryKind::Directory) {
        reason = {WipeFailure::Folder, 0};
        return false;
    }

    const bool destroysContent = truncate || mode == kModeOnce || mode == kModeThrice;
    // Read-only is cleared only where the passes or the truncation need the file writable, and only when no other
    // name shares its content: those names keep their protection, as the content is not destroyed then either.
    if (destroysContent && entry && entry->kind == platform::EntryKind::Regular && !entry->ownerWritable &&
        entry->linkCount == 1) {
        platform::AddOwnerWritePermissionToSoleName(fileName);
    }

    const std::string workingName = RandomRename ? RenameToRandom(fileName) : fileName;

    {
        // One descriptor for every pass and the truncation: a name swapped for a link between two steps cannot
        // send a later step to another file.
        ExclusiveWritableFile file;
        const bool opened = OpenForDestruction(workingName, file);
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
            }
        } catch (const std::system_error& e) {
            reason = {WipeFailure::FillPassFailed, e.code().value()};
            throw;
        }
        if (truncate && opened) TruncateFile(file);
    }

    platform::FileFailure failure;
    if (platform::RemoveFile(workingName, &failure)) return true;
    reason = ReasonOf(failure);
    return false;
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
    }
    return {};
}

}  // namespace blanq
