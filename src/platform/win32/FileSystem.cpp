// The file system through the wide Win32 calls. Every path goes through SystemPath (long-path prefix), no call
// follows a reparse point where the entry itself is meant, and the destructive steps share one handle.
#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/win32/FileSystemShared.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "platform/shared/FileSystemBackend.h"
#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

using win32::Narrow;
using win32::SystemPath;

// The delete that passes over the read-only attribute, and the handle class it is set through (Windows 10 1809 and
// later; the headers of the Windows 7 target this is built for do not name them).
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionInfoEx {
    DWORD Flags;
};

// Other programs may go on reading, writing, renaming and deleting the file while a handle opened
// this way exists.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The entry itself, folders included: a reparse point (symbolic link, junction) is opened as itself.
constexpr DWORD kEntryFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
// What one WriteFile or ReadFile is given at most.
constexpr std::size_t kMaxTransfer = 1u << 30;

HANDLE AsHandle(NativeHandle h) { return reinterpret_cast<HANDLE>(h); }
NativeHandle AsNative(HANDLE h) { return reinterpret_cast<NativeHandle>(h); }

// Codes that mean the name leads nowhere, whether the file, a folder on the way, the drive or the
// network share is absent, or the name itself is malformed.
bool IsNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_DRIVE;
}

bool IsSharingRefusal(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// The failure the call that just failed left in the last-error value. A call that failed without setting one
// counts as a write fault, so no stale code from an earlier call speaks for it.
FileFailure Failed(DWORD error = ::GetLastError()) {
    if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    FileError kind = FileError::Other;
    if (IsNotFound(error))
        kind = FileError::NotFound;
    else if (IsSharingRefusal(error))
        kind = FileError::Locked;
    else if (error == ERROR_ACCESS_DENIED)
        kind = FileError::AccessDenied;
    else if (error == ERROR_DIRECTORY || error == ERROR_DIR_NOT_EMPTY)
        kind = FileError::Folder;
    return FileFailure{kind, static_cast<int>(error)};
}

FileResult<> Done(BOOL ok) { return ok ? FileResult<>() : FileResult<>(Failed()); }

// A check of the program's own found the entry unfit.
constexpr FileFailure kNotRegular{FileError::NotRegular, 0};

// Every call takes its name through here, the one check of this backend: a name the system must not be given
// (empty, or holding a NUL) names nothing; any other becomes the form the wide calls take.
FileResult<std::wstring> Named(const std::string& path) {
    if (backend::Unusable(path)) return backend::UnusableName();
    return SystemPath(path);
}

// A handle that closes itself.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE while other calls use null, so both
    // count as no handle.
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Hands the handle over without closing it: the destructor then finds nothing to close, and
    // the caller has to see to it.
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
    // 116444736010000000 ticks lie 10,000,000 past the 1970 mark, and times 100 that is
    // 1,000,000,000 ns, one second. A time shortly before 1970 comes out negative, hence the
    // signed subtraction.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    return (static_cast<std::int64_t>(ticks) - kTicksFrom1601To1970) * 100;
}

// The high half is widened before the shift, as shifting a 32-bit value by 32 bits is undefined.
// High 1 and low 0 give 4294967296.
std::uint64_t Combine(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// Builds Unix-style bits from two attributes: a writable folder gets 0666 | 0111 = 0777, a
// read-only file 0444.
std::uint32_t PermissionsOf(DWORD attributes) {
    std::uint32_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) mode |= 0111;
    return mode;
}

EntryKind KindOf(DWORD attributes, DWORD fileType) {
    // Every reparse point counts as a link: what it leads to is never the entry the user named.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Symlink;
    // Asked before the file type, because the handle of a folder reports the disk type too and
    // would pass for a regular file.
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
    // Volume serial number and file index together tell whether two handles mean the same file, as
    // device and inode do on Unix.
    s.device = info.dwVolumeSerialNumber;
    s.inode = Combine(info.nFileIndexHigh, info.nFileIndexLow);
    s.modifiedNs = Nanoseconds(info.ftLastWriteTime);
    s.accessedNs = Nanoseconds(info.ftLastAccessTime);
    // Holds the creation time: the information read here carries no time of the last attribute
    // change.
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

FileResult<EntryStatus> StatusByName(const std::wstring& path) {
    // What the system can tell without a handle (a file that refuses even attribute readers).
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return Failed();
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

// Sets or clears the read-only attribute on the entry's own handle; reparse points are left alone.
// Sets or clears the read-only attribute through an open handle of the entry; reparse points are left alone.
FileResult<> SetReadOnlyAttributeOf(HANDLE h, bool readOnly) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return Failed();
    if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return kNotRegular;
    const bool isReadOnly = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (isReadOnly == readOnly) return {};
    DWORD attributes = readOnly ? (basic.FileAttributes | FILE_ATTRIBUTE_READONLY)
                                : (basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // 0 would mean "leave unchanged"; a file without any other attribute is "normal".
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO change{};  // zero times: the times stay as they are
    change.FileAttributes = attributes;
    return Done(::SetFileInformationByHandle(h, FileBasicInfo, &change, sizeof change));
}

FileResult<> SetReadOnlyAttribute(const std::string& path, bool readOnly) {
    const auto name = Named(path);
    if (!name) return name.failure();
    Handle h(OpenEntry(*name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
    if (!h.valid()) return Failed();
    return SetReadOnlyAttributeOf(h.get(), readOnly);
}

// Writes or reads at an offset through the handle's own position-free form.
bool TransferAt(HANDLE h, bool write, std::uint64_t offset, void* data, std::size_t size, std::size_t& done) {
    OVERLAPPED at{};
    // The offset travels in two halves: 5 GiB, 0x140000000, becomes Offset 0x40000000 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    // The system takes a 32-bit count, so the size is limited before the cast could cut it. One
    // call may therefore move less than was asked, and callers loop on the count in done.
    const DWORD chunk = static_cast<DWORD>(std::min(size, kMaxTransfer));
    const BOOL ok = write ? ::WriteFile(h, data, chunk, &n, &at) : ::ReadFile(h, data, chunk, &n, &at);
    done = n;
    return ok != 0;
}

}  // namespace

namespace backend {

FileFailure UnusableName() { return FileFailure{FileError::NotFound, static_cast<int>(ERROR_FILE_NOT_FOUND)}; }

}  // namespace backend

std::string SystemErrorText(int systemCode) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to memory of its own in
    // text, which is why the address of the pointer is passed under a cast. That memory has to go
    // back through LocalFree. For an unknown code nothing is allocated and the result is empty.
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(systemCode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text) ::LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) words.pop_back();
    return Narrow(words);
}

FileResult<EntryStatus> QueryEntry(const std::string& path) {
    const auto name = Named(path);
    if (!name) return name.failure();
    const std::wstring& system = *name;
    Handle h(OpenEntry(system));
    if (!h.valid()) return StatusByName(system);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) return StatusByName(system);
    return StatusOf(info, ::GetFileType(h.get()));
}

FileResult<> AddOwnerWritePermission(const std::string& path) { return SetReadOnlyAttribute(path, false); }

FileResult<> RemoveOwnerWritePermission(const std::string& path) { return SetReadOnlyAttribute(path, true); }

FileResult<> AddOwnerWritePermissionToSoleName(const std::string& path) {
    const auto name = Named(path);
    if (!name) return name.failure();
    // One handle for the look and the change: the name cannot be swapped in between.
    Handle h(OpenEntry(*name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info)) return Failed();
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return kNotRegular;
    if (info.nNumberOfLinks != 1) return kNotRegular;
    return SetReadOnlyAttributeOf(h.get(), false);
}

FileResult<> SetPermissions(const std::string& path, std::uint32_t permissions) {
    // Of the permission bits Windows keeps one: whether the owner may write.
    return SetReadOnlyAttribute(path, (permissions & 0200u) == 0);
}

namespace {

FileResult<> Move(const std::string& from, const std::string& to, DWORD flags) {
    const auto source = Named(from);
    if (!source) return source.failure();
    const auto target = Named(to);
    if (!target) return target.failure();
    return Done(::MoveFileExW(source->c_str(), target->c_str(), flags));
}

}  // namespace

FileResult<> RenameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists; a link moves as the link.
    return Move(from, to, 0);
}

FileResult<> RenameReplacing(const std::string& from, const std::string& to) {
    return Move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

FileResult<> RemoveFile(const std::string& path) {
    const auto name = Named(path);
    if (!name) return name.failure();
    return Done(::DeleteFileW(name->c_str()));
}

FileResult<> RemoveFileIgnoringReadOnly(const std::string& path) {
    const auto name = Named(path);
    if (!name) return name.failure();
    const DWORD attributes = ::GetFileAttributesW(name->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return Done(::DeleteFileW(name->c_str()));
    // The attribute belongs to the file, shared by all its names. One handle, opened before the delete and closed
    // before anybody looks whether the name is gone, serves every step.
    Handle h(OpenEntry(*name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
    if (!h.valid()) return Failed();
    return win32::MarkReadOnlyForDeletion(h.get(), h.get());  // the name goes with the handle
}

FileResult<> MakeDirectory(const std::string& path) {
    const auto name = Named(path);
    if (!name) return name.failure();
    return Done(::CreateDirectoryW(name->c_str(), nullptr));
}

FileResult<> RemoveEmptyDirectory(const std::string& path) {
    const auto name = Named(path);
    if (!name) return name.failure();
    return Done(::RemoveDirectoryW(name->c_str()));
}

FileResult<std::vector<std::string>> ListDirectory(const std::string& path) { return SearchDirectory(path, "*"); }

bool DriveLetterKnown(char letter) {
    // The step through unsigned char prevents sign extension: the byte 0xE4 stays 0x00E4 instead
    // of becoming 0xFFE4.
    const wchar_t root[] = {static_cast<wchar_t>(static_cast<unsigned char>(letter)), L':', L'\\', L'\0'};
    return ::GetDriveTypeW(root) != DRIVE_UNKNOWN;
}

FileResult<std::vector<std::string>> SearchDirectory(const std::string& folder, const std::string& search) {
    if (backend::Unusable(search)) return backend::UnusableName();
    const auto name = Named(folder.empty() ? std::string(".") : folder);
    if (!name) return name.failure();
    std::wstring pattern = *name;
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += win32::Widen(search);
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // Nothing matches, or there is no folder to search ("*" always finds "." and ".." in a folder).
        return Failed();
    }
    std::vector<std::string> names;
    do {
        names.push_back(Narrow(data.cFileName));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
}

bool IsExecutableFile(const std::string& path) {
    const auto name = Named(path);
    if (!name) return false;
    const DWORD attributes = ::GetFileAttributesW(name->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // What the shell starts as a program rather than hands to an opener.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || LastPathDelimiter(path) > dot) return false;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == ".exe" || extension == ".com" || extension == ".bat" || extension == ".cmd";
}

FileResult<std::string> CurrentDirectory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return Failed();
        if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
        buffer.resize(n + 1);
    }
    return Failed(ERROR_FILENAME_EXCED_RANGE);
}

// ---- ExclusiveWritableFile ----

FileResult<> ExclusiveWritableFile::Open(const std::string& path, ExclusiveWritableFile& out) {
    out.Close();
    const auto name = Named(path);
    if (!name) return name.failure();
    // First the entry itself, for its attributes only: a reparse point is not followed and a device is not opened
    // for writing.
    Handle entry(OpenEntry(*name));
    if (!entry.valid()) return Failed();
    return OpenEntryHandle(AsNative(entry.get()), out);
}

FileResult<> ExclusiveWritableFile::OpenEntryHandle(NativeHandle entryHandle, ExclusiveWritableFile& out) {
    out.Close();
    if (entryHandle == kNoNativeHandle) return Failed(ERROR_INVALID_HANDLE);
    HANDLE entry = AsHandle(entryHandle);
    BY_HANDLE_FILE_INFORMATION before{};
    if (!::GetFileInformationByHandle(entry, &before)) return Failed();
    if (KindOf(before.dwFileAttributes, ::GetFileType(entry)) != EntryKind::Regular) return kNotRegular;

    // The same file opened again for writing, sharing nothing: it fails while any other program has the file open
    // for reading, writing or deleting, and no program can open it while it is held.
    // Reading the data too lets a sparse file tell its allocated ranges; a file that grants writing alone is still
    // opened.
    Handle file(
        ::ReOpenFile(entry, GENERIC_WRITE | FILE_READ_DATA | FILE_READ_ATTRIBUTES, 0, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.valid() && ::GetLastError() == ERROR_ACCESS_DENIED)
        file.reset(::ReOpenFile(entry, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.valid()) return Failed();
    BY_HANDLE_FILE_INFORMATION after{};
    if (!::GetFileInformationByHandle(file.get(), &after)) return Failed();
    if (after.dwVolumeSerialNumber != before.dwVolumeSerialNumber || after.nFileIndexHigh != before.nFileIndexHigh ||
        after.nFileIndexLow != before.nFileIndexLow ||
        KindOf(after.dwFileAttributes, ::GetFileType(file.get())) != EntryKind::Regular)
        return kNotRegular;
    out.fd_ = AsNative(file.release());
    return {};
}

FileResult<> ExclusiveWritableFile::OpenEntryInFolder(NativeHandle entry, NativeHandle, const std::string&,
                                                      ExclusiveWritableFile& out) {
    // The system reopens a handle itself: the name is never needed.
    return OpenEntryHandle(entry, out);
}

FileResult<std::int64_t> ExclusiveWritableFile::Length() const {
    if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(AsHandle(fd_), &size)) return Failed();
    return static_cast<std::int64_t>(size.QuadPart);
}

FileResult<std::uint64_t> ExclusiveWritableFile::LinkCount() const {
    if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(AsHandle(fd_), &info)) return Failed();
    return static_cast<std::uint64_t>(info.nNumberOfLinks);
}

namespace {

// Writes all of data at offset.
FileResult<> WriteAllAt(HANDLE h, std::uint64_t offset, const void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    while (size > 0) {
        std::size_t n = 0;
        if (!TransferAt(h, true, offset, bytes, size, n)) return Failed();
        if (n == 0) return Failed(ERROR_WRITE_FAULT);
        bytes += n;
        size -= n;
        offset += n;
    }
    return {};
}

}  // namespace

FileResult<> ExclusiveWritableFile::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
    if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
    if (offset < 0) return Failed(ERROR_NEGATIVE_SEEK);
    return WriteAllAt(AsHandle(fd_), static_cast<std::uint64_t>(offset), data, size);
}

void ExclusiveWritableFile::StartWriteBack(std::int64_t, std::int64_t) {
    // Windows has no call that starts the write-back of a range without waiting; Sync does the whole.
}

FileResult<> ExclusiveWritableFile::Sync() {
    if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
    return Done(::FlushFileBuffers(AsHandle(fd_)));
}

FileResult<> ExclusiveWritableFile::SetLength(std::int64_t length) {
    if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
    if (length < 0) return Failed(ERROR_NEGATIVE_SEEK);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return Done(::SetFileInformationByHandle(AsHandle(fd_), FileEndOfFileInfo, &end, sizeof end));
}

void ExclusiveWritableFile::Close() {
    if (IsOpen()) {
        ::CloseHandle(AsHandle(fd_));
        fd_ = kNoNativeHandle;
    }
}

// ---- ReadableFile ----

FileResult<> ReadableFile::Open(const std::string& path) {
    Close();
    const auto name = Named(path);
    if (!name) return name.failure();
    Handle h(
        ::CreateFileW(name->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return Failed();
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) return kNotRegular;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) return Failed();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileFailure{FileError::Folder, 0};
    size_ = Combine(info.nFileSizeHigh, info.nFileSizeLow);
    fd_ = AsNative(h.release());
    return {};
}

FileResult<std::size_t> ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        std::size_t n = 0;
        const bool ok = TransferAt(AsHandle(fd_), false, offset + done, bytes + done, size - done, n);
        // Reading at or past the end is no failure: what was read is all there is.
        if (!ok && done == 0 && ::GetLastError() != ERROR_HANDLE_EOF) return Failed();
        if (!ok || n == 0) break;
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

namespace {

// The file itself rewritten: for a folder that takes no new file beside it. Only an existing regular file, never
// through a link; another program that holds it must allow writing, else it stays as it is. The length is cut to
// the new content after it is written.
FileResult<> RewriteInPlace(const std::wstring& path, std::string_view data) {
    Handle h(::CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) return Failed();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) return Failed();
    if (KindOf(info.dwFileAttributes, ::GetFileType(h.get())) != EntryKind::Regular) return kNotRegular;
    if (auto written = WriteAllAt(h.get(), 0, data.data(), data.size()); !written) return written;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(data.size());
    if (!::SetFileInformationByHandle(h.get(), FileEndOfFileInfo, &end, sizeof end)) return Failed();
    return Done(::CloseHandle(h.release()));
}

}  // namespace

FileResult<> ReplaceFileContent(const std::string& path, std::string_view data) {
    const auto name = Named(path);
    if (!name) return name.failure();
    const std::size_t slash = LastPathDelimiter(path);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const DWORD old = ::GetFileAttributesW(name->c_str());
    // A file its owner made read-only is not to be written, not even by replacing it.
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY)) return Failed(ERROR_ACCESS_DENIED);

    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, backend::kReplacementAlphabet.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + backend::ReplacementPrefix(base);
        for (std::size_t i = 0; i < backend::kReplacementRandomLength; ++i)
            temp += backend::kReplacementAlphabet[pick(random)];
        const std::wstring systemTemp = SystemPath(temp);
        Handle h(
            ::CreateFileW(systemTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid()) {
            const FileFailure failure = Failed();
            if (failure.systemCode == ERROR_FILE_EXISTS) continue;
            // Only a folder that refuses new files sends the data into the file itself; a full disk keeps the old
            // content whole instead.
            if (failure.systemCode == ERROR_ACCESS_DENIED && old != INVALID_FILE_ATTRIBUTES)
                return RewriteInPlace(*name, data);
            return failure;
        }
        FileResult<> done = WriteAllAt(h.get(), 0, data.data(), data.size());
        h.reset();
        if (done) done = RenameReplacing(temp, path);
        if (done) return done;
        ::DeleteFileW(systemTemp.c_str());
        return done;
    }
    return Failed(ERROR_FILE_EXISTS);
}

}  // namespace blanq::platform

// What the folder-relative calls share with the ones above.
namespace blanq::platform::win32 {

EntryStatus EntryStatusOf(const BY_HANDLE_FILE_INFORMATION& info, DWORD fileType) {
    return ::blanq::platform::StatusOf(info, fileType);
}

FileFailure FailureOfError(DWORD error) { return ::blanq::platform::Failed(error); }

bool SetReadOnlyThroughHandle(HANDLE entry, bool readOnly) {
    return static_cast<bool>(::blanq::platform::SetReadOnlyAttributeOf(entry, readOnly));
}

FileResult<> MarkForDeletion(HANDLE deleter) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::blanq::platform::Done(
        ::SetFileInformationByHandle(deleter, FileDispositionInfo, &disposition, sizeof disposition));
}

FileResult<> MarkReadOnlyForDeletion(HANDLE entry, HANDLE deleter) {
    using ::blanq::platform::SetReadOnlyAttributeOf;
    // Windows 10 1809 and later delete it without the attribute ever being cleared.
    ::blanq::platform::DispositionInfoEx passOver{::blanq::platform::kDispositionDelete |
                                                  ::blanq::platform::kDispositionIgnoreReadOnly};
    if (::SetFileInformationByHandle(deleter, ::blanq::platform::kDispositionInfoEx, &passOver, sizeof passOver))
        return {};
    // Elsewhere the attribute is cleared for the delete and set again through the same handle.
    if (auto cleared = SetReadOnlyAttributeOf(entry, false); !cleared) return cleared;
    const FileResult<> marked = MarkForDeletion(deleter);
    SetReadOnlyAttributeOf(entry, true);
    return marked;
}

}  // namespace blanq::platform::win32
