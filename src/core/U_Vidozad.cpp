#include "core/U_Vidozad.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/U_Random.h"
#include "platform/FileSystem.h"
#include "sys/U_UnicodeUtils.h"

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

bool TVidozad::WipeFile(std::string fileName, std::uint8_t mode, bool truncate) {
    // A read-only file would refuse the passes; the missing-file value reads as read-only too, and the write then
    // simply fails.
    if (GetFileAttributesOf(fileName) & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesOf(fileName, GetFileAttributesOf(fileName) & ~FILE_ATTRIBUTE_READONLY);
    }

    const std::string workingName = RandomRename ? RenameToRandom(fileName) : fileName;

    {
        // One descriptor for every pass and the truncation: a name swapped for a link between two steps cannot
        // send a later step to another file.
        ExclusiveWritableFile file;
        const bool opened = OpenForDestruction(workingName, file);
        if (mode == kModeOnce) {
            if (opened) OverwriteOnce(file); else random::Randomize();
        } else if (mode == kModeThrice) {
            if (opened) OverwriteThrice(file); else random::Randomize();
        }
        if (truncate && opened) TruncateFile(file);
    }

    return platform::RemoveFile(workingName);
}

}  // namespace blanq
