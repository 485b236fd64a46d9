#include "sys/U_UnicodeUtils.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/FileDrop.h"
#include "platform/FileSystem.h"
#include "platform/Utf16Text.h"
#include "sys/U_VersionResource.h"

namespace blanq {

const bool WideApiAvailable = true;

// ---- text conversions ----

std::u16string AnsiToWide(std::string_view text) { return platform::DecodeUtf8(text, false); }
std::string WideToAnsi(std::u16string_view text) { return platform::EncodeUtf8(text, false); }
std::u16string PathToWide(std::string_view path) { return platform::DecodeUtf8(path, true); }
std::string WideToPath(std::u16string_view path) { return platform::EncodeUtf8(path, true); }

// ---- attributes ----

namespace {

std::uint32_t AttributesOf(const platform::EntryStatus& status) {
    // Windows says for itself (hidden, system, archive and the rest).
    if (status.attributes != 0) return status.attributes;
    std::uint32_t attributes = 0;
    if (!status.ownerWritable) attributes |= FILE_ATTRIBUTE_READONLY;
    if (status.kind == platform::EntryKind::Directory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (status.linksToDirectory) attributes |= FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace

std::uint32_t GetFileAttributesOf(const std::string& path) {
    const auto status = platform::QueryEntry(path);
    return status ? AttributesOf(*status) : INVALID_FILE_ATTRIBUTES;
}

bool SetFileAttributesOf(const std::string& path, std::uint32_t attributes) {
    const auto status = platform::QueryEntry(path);
    if (!status) return false;
    const bool wantReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (wantReadOnly == !status->ownerWritable) return true;
    if (!wantReadOnly) return static_cast<bool>(platform::AddOwnerWritePermission(path));
    return static_cast<bool>(platform::RemoveOwnerWritePermission(path));
}

// ---- directory search ----

namespace {

#ifndef _WIN32
bool HasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }
#endif

// "*" stands for any run of characters, "?" for exactly one.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

WideFindData RecordOf(const std::string& name, const platform::EntryStatus& status) {
    WideFindData data;
    data.dwFileAttributes = AttributesOf(status);
    data.ftCreationTime = status.changedNs;
    data.ftLastAccessTime = status.accessedNs;
    data.ftLastWriteTime = status.modifiedNs;
    const std::uint64_t size = status.kind == platform::EntryKind::Regular ? status.size : 0;
    data.nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
    data.nFileSizeLow = static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
    data.cFileName = PathToWide(name);
    return data;
}

}  // namespace

class FindSearch {
public:
    std::string folder;  // with its delimiter, or empty for the current folder
    std::vector<std::string> names;
    std::size_t next = 0;
    std::string pattern;

    // The next name that matches and can still be looked at.
    bool Next(WideFindData& data) {
        while (next < names.size()) {
            const std::string& name = names[next++];
            if (!pattern.empty() && !MatchesPattern(name, pattern)) continue;
            const auto status = platform::QueryEntry(folder.empty() ? name : folder + name);
            if (!status) continue;
            data = RecordOf(name, *status);
            return true;
        }
        return false;
    }
};

FindHandle::FindHandle() = default;
FindHandle::~FindHandle() = default;
FindHandle::FindHandle(FindHandle&&) noexcept = default;
FindHandle& FindHandle::operator=(FindHandle&&) noexcept = default;

bool FindHandle::FindNext(WideFindData& data) { return search_ && search_->Next(data); }

void FindHandle::Close() { search_.reset(); }

FindHandle WideFindFirstFile(const std::u16string& path, WideFindData& data) {
    FindHandle handle;
    const std::string narrow = WideToPath(path);
    if (narrow.empty() || platform::EndsWithPathDelimiter(narrow)) return handle;
    const auto slash = platform::LastPathDelimiter(narrow);
    auto search = std::make_unique<FindSearch>();
    search->folder = slash == std::string::npos ? std::string() : narrow.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? narrow : narrow.substr(slash + 1);
#ifdef _WIN32
    // Windows matches by its own rules (without regard to case, "*.*" for every name) and reports each name as
    // it is stored.
    auto names = platform::SearchDirectory(search->folder, last);
    if (!names) return handle;
    search->names = std::move(*names);
#else
    if (HasWildcards(last)) {
        auto names = platform::ListDirectory(search->folder.empty() ? std::string(".") : search->folder);
        if (!names) return handle;
        search->names = std::move(*names);
        search->pattern = last == "*.*" ? std::string("*") : last;
    } else {
        search->names.push_back(last);
    }
#endif
    if (!search->Next(data)) return handle;
    handle.search_ = std::move(search);
    return handle;
}

void FindClose(FindHandle& handle) { handle.Close(); }

// ---- existence tests ----

namespace {

// The entry a path names, taken literally: "*" and "?" are ordinary characters of a name here, so an existence test
// must not read them as a search pattern (a file "a?" that is gone would otherwise still "exist" as "ab"). A path
// ending in the delimiter names no entry, as a search for it finds nothing.
std::optional<platform::EntryStatus> NamedEntry(const std::u16string& path) {
    const std::string narrow = WideToPath(path);
    if (narrow.empty() || platform::EndsWithPathDelimiter(narrow)) return std::nullopt;
    return platform::QueryEntry(narrow).Optional();
}

bool IsFolder(const platform::EntryStatus& status) {
    return status.kind == platform::EntryKind::Directory || status.linksToDirectory;
}

}  // namespace

bool WideFileExists(const std::u16string& path) {
    const auto status = NamedEntry(path);
    return status && !IsFolder(*status);
}

bool WideDirectoryExists(const std::u16string& path) {
#ifdef _WIN32
    // A bare drive root ("C:" or "C:\\"): the drive's type decides, so a letter of a drive without a medium counts.
    if ((path.size() == 2 || (path.size() == 3 && path[2] == u'\\')) && path[1] == u':')
        return platform::DriveLetterKnown(static_cast<char>(path[0] & 0xFF));
#endif
    // The file system's root plays the part of a bare drive root: a search cannot name it.
    if (!path.empty() &&
        path.find_first_not_of(static_cast<char16_t>(platform::kPathDelimiter)) == std::u16string::npos) {
        const auto status = platform::QueryEntry(std::string(1, platform::kPathDelimiter));
        return status && status->kind == platform::EntryKind::Directory;
    }
    const auto status = NamedEntry(path);
    return status && IsFolder(*status);
}

bool WideCreateDirectory(const std::u16string& path) {
    return static_cast<bool>(platform::MakeDirectory(WideToPath(path)));
}

// ---- version resources ----

std::uint32_t WideGetFileVersionInfoSize(const std::u16string& path, std::uint32_t& handle) {
    handle = 0;
    const auto block = ReadVersionResource(WideToPath(path));
    return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool WideGetFileVersionInfo(const std::u16string& path, std::uint32_t /*handle*/, std::uint32_t size, void* buffer) {
    if (!buffer || size == 0) return false;
    const auto block = ReadVersionResource(WideToPath(path));
    if (!block) return false;
    // As the system does, a buffer smaller than the resource receives its beginning.
    std::memcpy(buffer, block->data(), std::min<std::size_t>(size, block->size()));
    return true;
}

// ---- dropped files ----

#ifdef _WIN32
// The UTF-16 functions are always there (WideApiAvailable): the ANSI branch is never taken.
std::uint32_t WideDragQueryFile(void* drop, std::uint32_t index, char16_t* buffer, std::uint32_t size) {
    return platform::QueryDroppedFile(drop, index, buffer, size);
}
#endif

}  // namespace blanq
