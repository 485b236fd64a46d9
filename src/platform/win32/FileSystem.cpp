// The file system through the wide Win32 calls. Every path goes through SystemPath (long-path prefix), no call
// follows a reparse point where the entry itself is meant, and the destructive steps share one handle.
#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/win32/FileSystemShared.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

using win32::Narrow;
using win32::SystemPath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The entry itself, folders included: a reparse point (symbolic link, junction) is opened as itself.
constexpr DWORD kEntryFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
// What one WriteFile or ReadFile is given at most.
constexpr std::size_t kMaxTransfer = 1u << 30;

HANDLE AsHandle(NativeHandle h) { return reinterpret_cast<HANDLE>(h); }
NativeHandle AsNative(HANDLE h) { return reinterpret_cast<NativeHandle>(h); }

// A handle that closes itself.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (valid()) ::CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_;
};

// FILETIME counts 100 ns steps from 1601-01-01.
std::int64_t Nanoseconds(const FILETIME& t) {
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    return (static_cast<std::int64_t>(ticks) - kTicksFrom1601To1970) * 100;
}

std::uint64_t Combine(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

std::uint32_t PermissionsOf(DWORD attributes) {
    std::uint32_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) mode |= 0111;
    return mode;
}

EntryKind KindOf(DWORD attributes, DWORD fileType) {
    // Every reparse point counts as a link: what it leads to is never the entry the user named.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Symlink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
    switch (fileType) {
        case FILE_TYPE_DISK: return EntryKind::Regular;
        case FILE_TYPE_CHAR: return EntryKind::CharDevice;
        case FILE_TYPE_PIPE: return EntryKind::Fifo;
        default: return EntryKind::Other;
    }
}

EntryStatus StatusOf(const BY_HANDLE_FILE_INFORMATION& info, DWORD fileType) {
    EntryStatus s;
    s.kind = KindOf(info.dwFileAttributes, fileType);
    s.size = Combine(info.nFileSizeHigh, info.nFileSizeLow);
    s.permissions = PermissionsOf(info.dwFileAttributes);
    s.linkCount = info.nNumberOfLinks;
    s.device = info.dwVolumeSerialNumber;
    s.inode = Combine(info.nFileIndexHigh, info.nFileIndexLow);
    s.modifiedNs = Nanoseconds(info.ftLastWriteTime);
    s.accessedNs = Nanoseconds(info.ftLastAccessTime);
    s.changedNs = Nanoseconds(info.ftCreationTime);
    s.ownerWritable = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    s.attributes = info.dwFileAttributes;
    // A directory link or junction: a folder for the folder tests, never followed.
    s.linksToDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return s;
}

// The entry itself, opened only to read its attributes: such a handle meets no other program's sharing mode.
HANDLE OpenEntry(const std::wstring& path, DWORD access = FILE_READ_ATTRIBUTES) {
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, kEntryFlags, nullptr);
}

std::optional<EntryStatus> StatusByName(const std::wstring& path) {
    // What the system can tell without a handle (a file that refuses even attribute readers).
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    info.dwFileAttributes = data.dwFileAttributes;
    info.ftCreationTime = data.ftCreationTime;
    info.ftLastAccessTime = data.ftLastAccessTime;
    info.ftLastWriteTime = data.ftLastWriteTime;
    info.nFileSizeHigh = data.nFileSizeHigh;
    info.nFileSizeLow = data.nFileSizeLow;
    info.nNumberOfLinks = 1;
    return StatusOf(info, FILE_TYPE_DISK);
}

// Sets or clears the read-only attribute through a handle opened as the entry itself (with FILE_WRITE_ATTRIBUTES);
// reparse points are left alone.
bool SetReadOnlyOfHandle(HANDLE h, bool readOnly) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return false;
    if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    const bool isReadOnly = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (isReadOnly == readOnly) return true;
    DWORD attributes = readOnly ? (basic.FileAttributes | FILE_ATTRIBUTE_READONLY)
                                : (basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // 0 would mean "leave unchanged"; a file without any other attribute is "normal".
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO change{};  // zero times: the times stay as they are
    change.FileAttributes = attributes;
    return ::SetFileInformationByHandle(h, FileBasicInfo, &change, sizeof change) != 0;
}

bool SetReadOnlyAttribute(const std::string& path, bool readOnly) {
    Handle h(OpenEntry(SystemPath(path), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
    return h.valid() && SetReadOnlyOfHandle(h.get(), readOnly);
}

bool IsNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_DRIVE;
}

bool IsSharingRefusal(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// A name with a NUL would end there for the system and name another file.
bool Usable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

void Report(FileFailure* failure, DWORD error) {
    if (!failure) return;
    FileError kind = FileError::Other;
    if (IsNotFound(error))
        kind = FileError::NotFound;
    else if (IsSharingRefusal(error))
        kind = FileError::Locked;
    else if (error == ERROR_ACCESS_DENIED)
        kind = FileError::AccessDenied;
    else if (error == ERROR_DIRECTORY || error == ERROR_DIR_NOT_EMPTY)
        kind = FileError::Folder;
    *failure = FileFailure{kind, static_cast<int>(error)};
}

// Writes or reads at an offset through the handle's own position-free form.
bool TransferAt(HANDLE h, bool write, std::uint64_t offset, void* data, std::size_t size, std::size_t& done) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min(size, kMaxTransfer));
    const BOOL ok = write ? ::WriteFile(h, data, chunk, &n, &at) : ::ReadFile(h, data, chunk, &n, &at);
    done = n;
    return ok != 0;
}

}  // namespace

std::string SystemErrorText(int systemCode) {
    wchar_t* text = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(systemCode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text) ::LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) words.pop_back();
    return Narrow(words);
}

std::optional<EntryStatus> QueryEntry(const std::string& path) {
    if (!Usable(path)) return std::nullopt;
    const std::wstring system = SystemPath(path);
    Handle h(OpenEntry(system));
    if (!h.valid()) return StatusByName(system);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) return StatusByName(system);
    return StatusOf(info, ::GetFileType(h.get()));
}

bool AddOwnerWritePermission(const std::string& path) { return SetReadOnlyAttribute(path, false); }

bool RemoveOwnerWritePermission(const std::string& path) { return SetReadOnlyAttribute(path, true); }

bool AddOwnerWritePermissionToSoleName(const std::string& path) {
    if (!Usable(path)) return false;
    {
        Handle h(OpenEntry(SystemPath(path)));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info)) return false;
        if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
        if (info.nNumberOfLinks != 1) return false;
    }
    return SetReadOnlyAttribute(path, false);
}

bool SetPermissions(const std::string& path, std::uint32_t permissions) {
    // Of the permission bits Windows keeps one: whether the owner may write.
    return SetReadOnlyAttribute(path, (permissions & 0200u) == 0);
}

bool RenameNoReplace(const std::string& from, const std::string& to, FileFailure* failure) {
    if (!Usable(from) || !Usable(to)) {
        Report(failure, ERROR_FILE_NOT_FOUND);
        return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists; a link moves as the link.
    if (::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), 0) != 0) return true;
    Report(failure, ::GetLastError());
    return false;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
    return ::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path, FileFailure* failure) {
    if (!Usable(path)) {
        Report(failure, ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (::DeleteFileW(SystemPath(path).c_str()) != 0) return true;
    Report(failure, ::GetLastError());
    return false;
}

bool MakeDirectory(const std::string& path) {
    return !path.empty() && ::CreateDirectoryW(SystemPath(path).c_str(), nullptr) != 0;
}

bool RemoveEmptyDirectory(const std::string& path) {
    return !path.empty() && ::RemoveDirectoryW(SystemPath(path).c_str()) != 0;
}

std::optional<std::vector<std::string>> ListDirectory(const std::string& path) {
    return path.empty() ? std::nullopt : SearchDirectory(path, "*");
}

bool DriveLetterKnown(char letter) {
    const wchar_t root[] = {static_cast<wchar_t>(static_cast<unsigned char>(letter)), L':', L'\\', L'\0'};
    return ::GetDriveTypeW(root) != DRIVE_UNKNOWN;
}

std::optional<std::vector<std::string>> SearchDirectory(const std::string& folder, const std::string& search) {
    std::wstring pattern = folder.empty() ? SystemPath(".") : SystemPath(folder);
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += win32::Widen(search);
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // Nothing matches, or there is no folder to search ("*" always finds "." and ".." in a folder).
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        names.push_back(Narrow(data.cFileName));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
}

bool IsExecutableFile(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // What the shell starts as a program rather than hands to an opener.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || LastPathDelimiter(path) > dot) return false;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == ".exe" || extension == ".com" || extension == ".bat" || extension == ".cmd";
}

std::string CurrentDirectory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return {};
        if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
        buffer.resize(n + 1);
    }
    return {};
}

// ---- ExclusiveWritableFile ----

ExclusiveWritableFile::~ExclusiveWritableFile() { Close(); }

ExclusiveWritableFile::ExclusiveWritableFile(ExclusiveWritableFile&& other) noexcept : fd_(other.fd_) {
    other.fd_ = kNoNativeHandle;
}

ExclusiveWritableFile& ExclusiveWritableFile::operator=(ExclusiveWritableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = kNoNativeHandle;
    }
    return *this;
}

OpenForWriteResult ExclusiveWritableFile::Open(const std::string& path, ExclusiveWritableFile& out) {
    out.Close();
    if (!Usable(path)) return OpenForWriteResult::Missing;
    const std::wstring system = SystemPath(path);
    // First the entry itself, for its attributes only: a reparse point is not followed and a device is not opened
    // for writing.
    Handle entry(OpenEntry(system));
    if (!entry.valid()) {
        const DWORD error = ::GetLastError();
        if (IsNotFound(error)) return OpenForWriteResult::Missing;
        if (error == ERROR_ACCESS_DENIED) return OpenForWriteResult::Denied;
        if (IsSharingRefusal(error)) return OpenForWriteResult::Locked;
        return OpenForWriteResult::Failed;
    }
    return OpenEntryHandle(AsNative(entry.get()), out);
}

OpenForWriteResult ExclusiveWritableFile::OpenEntryHandle(NativeHandle entryHandle, ExclusiveWritableFile& out) {
    out.Close();
    if (entryHandle == kNoNativeHandle) return OpenForWriteResult::Missing;
    HANDLE entry = AsHandle(entryHandle);
    BY_HANDLE_FILE_INFORMATION before{};
    if (!::GetFileInformationByHandle(entry, &before)) return OpenForWriteResult::Failed;
    if (KindOf(before.dwFileAttributes, ::GetFileType(entry)) != EntryKind::Regular)
        return OpenForWriteResult::NotRegular;

    // The same file opened again for writing, sharing nothing: it fails while any other program has the file open
    // for reading, writing or deleting, and no program can open it while it is held.
    // Reading the data too lets a sparse file tell its allocated ranges; a file that grants writing alone is still
    // opened.
    Handle file(
        ::ReOpenFile(entry, GENERIC_WRITE | FILE_READ_DATA | FILE_READ_ATTRIBUTES, 0, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.valid() && ::GetLastError() == ERROR_ACCESS_DENIED)
        file.reset(::ReOpenFile(entry, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (IsSharingRefusal(error)) return OpenForWriteResult::Locked;
        if (error == ERROR_ACCESS_DENIED) return OpenForWriteResult::Denied;
        if (IsNotFound(error)) return OpenForWriteResult::Missing;
        return OpenForWriteResult::Failed;
    }
    BY_HANDLE_FILE_INFORMATION after{};
    if (!::GetFileInformationByHandle(file.get(), &after)) return OpenForWriteResult::Failed;
    if (after.dwVolumeSerialNumber != before.dwVolumeSerialNumber || after.nFileIndexHigh != before.nFileIndexHigh ||
        after.nFileIndexLow != before.nFileIndexLow ||
        KindOf(after.dwFileAttributes, ::GetFileType(file.get())) != EntryKind::Regular)
        return OpenForWriteResult::NotRegular;
    out.fd_ = AsNative(file.release());
    return OpenForWriteResult::Opened;
}

std::int64_t ExclusiveWritableFile::Length() const {
    LARGE_INTEGER size{};
    if (!IsOpen() || !::GetFileSizeEx(AsHandle(fd_), &size)) return -1;
    return size.QuadPart;
}

std::uint64_t ExclusiveWritableFile::LinkCount() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsOpen() || !::GetFileInformationByHandle(AsHandle(fd_), &info)) return 0;
    return info.nNumberOfLinks;
}

bool ExclusiveWritableFile::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
    if (!IsOpen() || offset < 0) return false;
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    while (size > 0) {
        std::size_t n = 0;
        if (!TransferAt(AsHandle(fd_), true, static_cast<std::uint64_t>(offset), bytes, size, n) || n == 0)
            return false;
        bytes += n;
        size -= n;
        offset += static_cast<std::int64_t>(n);
    }
    return true;
}

void ExclusiveWritableFile::StartWriteBack(std::int64_t, std::int64_t) {
    // Windows has no call that starts the write-back of a range without waiting; Sync does the whole.
}

bool ExclusiveWritableFile::Sync() { return IsOpen() && ::FlushFileBuffers(AsHandle(fd_)) != 0; }

bool ExclusiveWritableFile::SetLength(std::int64_t length) {
    if (!IsOpen() || length < 0) return false;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return ::SetFileInformationByHandle(AsHandle(fd_), FileEndOfFileInfo, &end, sizeof end) != 0;
}

void ExclusiveWritableFile::Close() {
    if (IsOpen()) {
        ::CloseHandle(AsHandle(fd_));
        fd_ = kNoNativeHandle;
    }
}

// ---- ReadableFile ----

ReadableFile::~ReadableFile() { Close(); }

ReadableFile::ReadableFile(ReadableFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
    other.fd_ = kNoNativeHandle;
    other.size_ = 0;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = kNoNativeHandle;
        other.size_ = 0;
    }
    return *this;
}

bool ReadableFile::Open(const std::string& path) {
    Close();
    if (path.empty()) return false;
    Handle h(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid() || ::GetFileType(h.get()) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size_ = Combine(info.nFileSizeHigh, info.nFileSizeLow);
    fd_ = AsNative(h.release());
    return true;
}

std::size_t ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (!IsOpen()) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        std::size_t n = 0;
        if (!TransferAt(AsHandle(fd_), false, offset + done, bytes + done, size - done, n) || n == 0) break;
        done += n;
    }
    return done;
}

void ReadableFile::Close() {
    if (IsOpen()) {
        ::CloseHandle(AsHandle(fd_));
        fd_ = kNoNativeHandle;
    }
    size_ = 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize) {
    ReadableFile file;
    if (!file.Open(path) || file.Size() > maxSize) return std::nullopt;
    std::string data(static_cast<std::size_t>(file.Size()), '\0');
    data.resize(file.ReadAt(0, data.data(), data.size()));
    return data;
}

namespace {

// A replacement is written beside its file under a hidden name: this prefix, then six letters and digits.
std::string ReplacementPrefix(const std::string& base) { return "." + base + "."; }
constexpr std::size_t kReplacementRandomLength = 6;
constexpr std::string_view kReplacementAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsReplacementRandomPart(std::string_view part) {
    return part.size() == kReplacementRandomLength && std::all_of(part.begin(), part.end(), [](char c) {
               return kReplacementAlphabet.find(c) != std::string_view::npos;
           });
}

}  // namespace

bool ReplaceFileContent(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    const std::size_t slash = LastPathDelimiter(path);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const DWORD old = ::GetFileAttributesW(SystemPath(path).c_str());
    // A file its owner made read-only is not to be written, not even by replacing it.
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY)) return false;

    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kReplacementAlphabet.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + ReplacementPrefix(base);
        for (std::size_t i = 0; i < kReplacementRandomLength; ++i) temp += kReplacementAlphabet[pick(random)];
        const std::wstring systemTemp = SystemPath(temp);
        Handle h(
            ::CreateFileW(systemTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid()) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return false;
        }
        bool ok = true;
        std::size_t written = 0;
        while (ok && written < data.size()) {
            std::size_t n = 0;
            ok = TransferAt(h.get(), true, written, const_cast<char*>(data.data() + written), data.size() - written,
                            n) &&
                 n > 0;
            written += n;
        }
        h.reset();
        if (ok && RenameReplacing(temp, path)) return true;
        ::DeleteFileW(systemTemp.c_str());
        return false;
    }
    return false;
}

void RemoveReplacementLeftovers(const std::string& path) {
    const std::size_t slash = LastPathDelimiter(path);
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return;
    const std::string prefix = ReplacementPrefix(base);
    const auto names = ListDirectory(folder);
    if (!names) return;
    for (const std::string& name : *names) {
        if (name.size() != prefix.size() + kReplacementRandomLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!IsReplacementRandomPart(std::string_view(name).substr(prefix.size()))) continue;
        const std::string leftover = JoinPath(slash == std::string::npos ? std::string() : folder, name);
        const auto status = QueryEntry(leftover);
        if (status && status->kind == EntryKind::Regular) RemoveFile(leftover);
    }
}

}  // namespace blanq::platform

// What the folder-relative calls share with the ones above.
namespace blanq::platform::win32 {

EntryStatus EntryStatusOf(const BY_HANDLE_FILE_INFORMATION& info, DWORD fileType) {
    return ::blanq::platform::StatusOf(info, fileType);
}

FileFailure FailureOfError(DWORD error) {
    FileFailure failure;
    Report(&failure, error);
    return failure;
}

bool SetReadOnlyThroughHandle(HANDLE entry, bool readOnly) { return SetReadOnlyOfHandle(entry, readOnly); }

}  // namespace blanq::platform::win32
