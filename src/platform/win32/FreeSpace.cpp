// The free space on Windows: the volume of a path and its free bytes, the drive's Recycle Bin of this user, the
// storage properties the system gives without administrator rights, and fill files deleted when they are closed.
#include "platform/FreeSpace.h"
#include "platform/shared/FreeSpaceNames.h"
#include "platform/win32/FileSystemShared.h"
#include "platform/win32/WideText.h"

#include <windows.h>
#include <sddl.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdio>

namespace blanq::platform {
namespace {

constexpr DWORD kLargestWrite = 4u << 20;
// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK names.
constexpr DWORD kQuotaExceeded = 1295;
// FAT32's largest file: a write past it fails as if the disk were full.
constexpr std::uint64_t kFat32Largest = 0xFFFFFFFFull;

FileFailure LastFailure() { return win32::FailureOfError(::GetLastError()); }

FillEnd EndOfError(DWORD error) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kQuotaExceeded) return FillEnd::Full;
    if (error == ERROR_FILE_TOO_LARGE) return FillEnd::FileLimit;
    if (error == ERROR_NOT_SUPPORTED) return FillEnd::Unnamed;
    return FillEnd::Refused;
}

// "\\?\C:\" as the user reads it: "C:\"; a volume without a letter keeps the system's form.
std::string Readable(const std::wstring& root) {
    std::wstring shown = root;
    if (shown.rfind(L"\\\\?\\UNC\\", 0) == 0)
        shown = L"\\\\" + shown.substr(8);
    else if (shown.rfind(L"\\\\?\\", 0) == 0 && shown.size() >= 6 && shown[5] == L':')
        shown = shown.substr(4);
    return win32::Narrow(shown);
}

std::wstring VolumeRootOf(const std::wstring& path) {
    wchar_t root[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(path.c_str(), root, MAX_PATH)) return {};
    return root;
}

std::string SerialOf(const std::wstring& root) {
    DWORD serial = 0;
    if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(serial));
    return text;
}

// Asks the volume's device, opened without any access (which needs no rights), whether it seeks and takes TRIM.
// Best effort: a device that does not answer is not flash.
bool IsFlash(const std::wstring& root) {
    const std::string readable = Readable(root);
    if (readable.size() < 2 || readable[1] != ':') return false;
    const std::wstring device = L"\\\\.\\" + win32::Widen(readable.substr(0, 2));
    const HANDLE h =
        ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool seeks = true;
    bool trims = false;
    STORAGE_PROPERTY_QUERY query{};
    query.QueryType = PropertyStandardQuery;
    DWORD got = 0;
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    DEVICE_SEEK_PENALTY_DESCRIPTOR seek{};
    if (::DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &seek, sizeof seek, &got, nullptr))
        seeks = seek.IncursSeekPenalty != FALSE;
    query.PropertyId = StorageDeviceTrimProperty;
    DEVICE_TRIM_DESCRIPTOR trim{};
    if (::DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &trim, sizeof trim, &got, nullptr))
        trims = trim.TrimEnabled != FALSE;
    ::CloseHandle(h);
    return !seeks && trims;
}

// This user's SID as text ("S-1-5-21-…"), which names the user's folder in every drive's Recycle Bin.
std::string UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    std::string sid;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        LPWSTR text = nullptr;
        if (::ConvertSidToStringSidW(user->User.Sid, &text)) {
            sid = win32::Narrow(text);
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return sid;
}

std::uint64_t BytesBelow(const std::wstring& folder, int depth) {
    if (depth > 64) return 0;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::uint64_t bytes = 0;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            bytes += BytesBelow(folder + L"\\" + name, depth + 1);
        else
            bytes += (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return bytes;
}

std::wstring WithoutTrailingDelimiter(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

}  // namespace

FileResult<VolumeSpace> QueryVolumeSpace(const std::string& folder) {
    const std::wstring path = win32::SystemPath(folder);
    ULARGE_INTEGER available{}, total{}, free{};
    if (path.empty() || !::GetDiskFreeSpaceExW(path.c_str(), &available, &total, &free)) return LastFailure();
    return VolumeSpace{available.QuadPart, free.QuadPart};
}

FileResult<Volume> QueryVolume(const std::string& folder) {
    const std::wstring path = win32::SystemPath(folder);
    if (path.empty()) return FileFailure{FileError::NotFound, ERROR_PATH_NOT_FOUND};
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastFailure();
    const std::wstring root = VolumeRootOf(path);
    if (root.empty()) return LastFailure();
    wchar_t kind[MAX_PATH + 1] = {};
    DWORD serial = 0;
    if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, kind, MAX_PATH))
        return LastFailure();
    const auto space = QueryVolumeSpace(folder);
    if (!space) return space.failure();
    Volume volume;
    volume.mountPoint = Readable(root);
    volume.kind = win32::Narrow(kind);
    volume.identity = SerialOf(root);
    volume.space = *space;
    volume.flash = IsFlash(root);
    return volume;
}

bool OnVolume(const std::string& path, const Volume& volume) {
    const std::wstring wide = win32::SystemPath(path);
    if (wide.empty() || ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    const std::wstring root = VolumeRootOf(wide);
    return !root.empty() && SerialOf(root) == volume.identity;
}

// A volume's own caches can be flushed only by an administrator; every fill file is flushed by itself.
void FlushVolume(const std::string&) {}

std::optional<TrashPlace> TrashOfVolume(const Volume& volume) {
    const std::string sid = UserSid();
    if (sid.empty()) return std::nullopt;
    const std::string folder = JoinPath(JoinPath(volume.mountPoint, "$Recycle.Bin"), sid);
    const std::wstring wide = win32::SystemPath(folder);
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return TrashPlace{folder, BytesBelow(WithoutTrailingDelimiter(wide), 0)};
}

std::string FillFolderName() {
    const std::string sid = UserSid();
    return kFillFolderPrefix + (sid.empty() ? std::string("user") : sid);
}

std::optional<std::string> UserCacheFolder() {
    wchar_t value[32768];
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value, 32768);
    if (length == 0 || length >= 32768) return std::nullopt;
    return win32::Narrow(std::wstring(value, length));
}

bool IsOwnFillFolder(const std::string& path) {
    const std::wstring wide = win32::SystemPath(path);
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FileResult<> MakeFillFolder(const std::string& path) {
    const std::wstring wide = win32::SystemPath(path);
    if (wide.empty()) return FileFailure{FileError::NotFound, ERROR_PATH_NOT_FOUND};
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return win32::FailureOfError(error);
        if (!IsOwnFillFolder(path)) return FileFailure{FileError::AccessDenied, 0};
    }
    // Kept out of the search index and out of the user's sight.
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    const std::wstring tag = win32::SystemPath(JoinPath(path, kCacheTagName));
    const HANDLE h =
        ::CreateFileW(tag.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD wrote = 0;
        const std::string tagText = CacheTagText("\r\n");
        ::WriteFile(h, tagText.data(), static_cast<DWORD>(tagText.size()), &wrote, nullptr);
        ::CloseHandle(h);
    }
    return {};
}

// The folder opened as itself: a fill lets others read it, the scan lets nobody else have it, so each refuses the
// other.
std::optional<FillFolderHold> FillFolderHold::Take(const std::string& folder, bool alone) {
    const std::wstring wide = win32::SystemPath(folder);
    if (wide.empty()) return std::nullopt;
    const HANDLE h =
        ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, alone ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    if (alone) {
        // Held alone, the folder could not even be listed by its holder: that nobody held it a moment ago is enough.
        ::CloseHandle(h);
        return FillFolderHold(kNoNativeHandle);
    }
    return FillFolderHold(reinterpret_cast<NativeHandle>(h));
}

void FillFolderHold::Close() {
    if (handle_ != kNoNativeHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoNativeHandle;
}

std::vector<std::string> LocalVolumeRoots() {
    std::vector<std::string> roots;
    const DWORD drives = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i))) continue;
        const std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
        const UINT type = ::GetDriveTypeW(win32::Widen(root).c_str());
        if (type == DRIVE_FIXED || type == DRIVE_REMOVABLE) roots.push_back(root);
    }
    return roots;
}

// Every file of NTFS and FAT has a name; one deleted when it is closed is the nearest.
FileResult<FillFile> FillFile::OpenUnnamed(const std::string&) {
    return FileFailure{FileError::Other, ERROR_NOT_SUPPORTED};
}

FileResult<FillFile> FillFile::OpenUnlinked(const std::string& folder, const std::string& name) {
    const std::wstring path = win32::SystemPath(JoinPath(folder, name));
    if (path.empty()) return FileFailure{FileError::NotFound, ERROR_PATH_NOT_FOUND};
    const HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastFailure();
    return FillFile(reinterpret_cast<NativeHandle>(h), true);
}

FileResult<FillFile> FillFile::CreateNamed(const std::string& path) {
    const std::wstring wide = win32::SystemPath(path);
    if (wide.empty()) return FileFailure{FileError::NotFound, ERROR_PATH_NOT_FOUND};
    const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastFailure();
    return FillFile(reinterpret_cast<NativeHandle>(h), true);
}

void FillFile::Close() {
    if (handle_ != kNoNativeHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoNativeHandle;
}

FillWrite FillFile::Write(const std::uint8_t* data, std::size_t size) {
    FillWrite result;
    const HANDLE h = reinterpret_cast<HANDLE>(handle_);
    while (result.bytes < size) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - result.bytes, kLargestWrite));
        DWORD wrote = 0;
        const BOOL ok = ::WriteFile(h, data + result.bytes, ask, &wrote, nullptr);
        result.bytes += wrote;
        if (ok && wrote > 0) continue;
        const DWORD error = ok ? ERROR_DISK_FULL : ::GetLastError();
        result.systemCode = static_cast<int>(error);
        result.end = EndOfError(error);
        LARGE_INTEGER length{};
        if (result.end == FillEnd::Full && ::GetFileSizeEx(h, &length) &&
            static_cast<std::uint64_t>(length.QuadPart) == kFat32Largest)
            result.end = FillEnd::FileLimit;
        break;
    }
    return result;
}

FillWrite FillFile::Flush() {
    FillWrite result;
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) {
        const DWORD error = ::GetLastError();
        result.systemCode = static_cast<int>(error);
        result.end = EndOfError(error);
    }
    return result;
}

// Windows has no wait for the written pages alone.
FillWrite FillFile::WaitWritten() { return Flush(); }

// NTFS keeps small content in the file's own record already; the small files reach it.
FillWrite FillFile::AddAttribute(std::uint64_t, const std::uint8_t*, std::size_t) {
    return FillWrite{0, FillEnd::Refused, ERROR_NOT_SUPPORTED};
}

// NTFS frees part of a file only once it is marked sparse; the fill does without.
FillWrite FillFile::GiveBack(std::uint64_t, std::uint64_t) {
    return FillWrite{0, FillEnd::Refused, ERROR_NOT_SUPPORTED};
}

// Windows writes a file's cache out by itself; only the flush waits for it.
void FillFile::StartFlush() {}

FillEnd FillEndOf(const FileFailure& failure) { return EndOfError(static_cast<DWORD>(failure.systemCode)); }

}  // namespace blanq::platform
