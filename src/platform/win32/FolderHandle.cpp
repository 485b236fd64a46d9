// Folder-relative file steps on Windows. The folder is held without delete sharing, so it cannot be renamed or
// deleted while it is held; the entry is opened relative to that handle by the native open (the Win32 open takes
// only whole paths), never through a reparse point; rename, attributes and delete go through handles of that entry.
#include <windows.h>

#include "platform/FolderHandle.h"

#include <cstring>
#include <vector>

#include "platform/win32/FileSystemShared.h"
#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

// The native open, as its documentation describes it; taken from ntdll at run time.
using NtStatus = LONG;

struct CountedName {  // UNICODE_STRING: lengths in bytes, no terminating NUL needed
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};

struct NativeObjectAttributes {  // OBJECT_ATTRIBUTES
    ULONG Length;
    HANDLE RootDirectory;
    CountedName* ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};

struct NativeIoStatus {  // IO_STATUS_BLOCK
    union {
        NtStatus Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};

using NtCreateFileCall = NtStatus(NTAPI*)(HANDLE* file, ACCESS_MASK access, NativeObjectAttributes* attributes,
                                          NativeIoStatus* ioStatus, LARGE_INTEGER* allocationSize, ULONG fileAttributes,
                                          ULONG shareAccess, ULONG disposition, ULONG options, PVOID eaBuffer,
                                          ULONG eaLength);
using StatusToErrorCall = ULONG(NTAPI*)(NtStatus status);
using NtSetInformationFileCall = NtStatus(NTAPI*)(HANDLE file, NativeIoStatus* ioStatus, PVOID information,
                                                  ULONG length, int informationClass);

// FILE_RENAME_INFORMATION: the new name relative to RootDirectory when that is given.
struct NativeRenameInformation {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;  // in bytes
    WCHAR FileName[1];
};
constexpr int kFileRenameInformation = 10;

constexpr ULONG kObjCaseInsensitive = 0x00000040;  // names compare as the Win32 calls compare them
constexpr ULONG kFileOpen = 0x00000001;            // open an existing entry only
constexpr ULONG kFileSynchronousIoNonAlert = 0x00000020;
constexpr ULONG kFileOpenReparsePoint = 0x00200000;                          // a reparse point is opened as itself
constexpr NtStatus kStatusNotFound = static_cast<NtStatus>(0xC0000034);      // STATUS_OBJECT_NAME_NOT_FOUND
constexpr NtStatus kStatusPathNotFound = static_cast<NtStatus>(0xC000003A);  // STATUS_OBJECT_PATH_NOT_FOUND

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE AsHandle(NativeHandle h) { return reinterpret_cast<HANDLE>(h); }
NativeHandle AsNative(HANDLE h) { return reinterpret_cast<NativeHandle>(h); }

template <typename Call>
Call NtdllCall(const char* name) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(ntdll, name))) : nullptr;
}

DWORD ErrorOfStatus(NtStatus status) {
    static const auto convert = NtdllCall<StatusToErrorCall>("RtlNtStatusToDosError");
    return convert ? static_cast<DWORD>(convert(status)) : ERROR_GEN_FAILURE;
}

// A name with a NUL would end there for the system; one entry of a folder has no delimiter.
bool UsableName(const std::string& name) {
    return !name.empty() && name.find('\0') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find('/') == std::string::npos;
}

std::string FolderPath(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

// Opens the entry of that name in the folder as itself. The system's error goes to error when it fails; with the
// status kept in notFound when the name names nothing.
HANDLE OpenRelative(HANDLE folder, const std::string& name, ACCESS_MASK access, DWORD& error, bool& notFound) {
    notFound = false;
    static const auto create = NtdllCall<NtCreateFileCall>("NtCreateFile");
    std::wstring wide = win32::Widen(name);
    if (!create || wide.size() * sizeof(wchar_t) > 0xFFF0) {
        error = create ? ERROR_FILENAME_EXCED_RANGE : ERROR_CALL_NOT_IMPLEMENTED;
        return INVALID_HANDLE_VALUE;
    }
    CountedName objectName{static_cast<USHORT>(wide.size() * sizeof(wchar_t)),
                           static_cast<USHORT>(wide.size() * sizeof(wchar_t)), wide.data()};
    NativeObjectAttributes attributes{
        sizeof(NativeObjectAttributes), folder, &objectName, kObjCaseInsensitive, nullptr, nullptr};
    NativeIoStatus io{};
    HANDLE h = INVALID_HANDLE_VALUE;
    const NtStatus status = create(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, kShareAll, kFileOpen,
                                   kFileOpenReparsePoint | kFileSynchronousIoNonAlert, nullptr, 0);
    if (status >= 0) return h;
    notFound = status == kStatusNotFound || status == kStatusPathNotFound;
    error = ErrorOfStatus(status);
    return INVALID_HANDLE_VALUE;
}

// FILE_ID_INFO (Windows 8 and later; the headers for Windows 7 lack it): the volume's 64-bit serial number and the
// file's 128-bit id. An older system refuses the query, and the file index serves.
struct FileIdInformation {
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
};
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

// Who the entry of the handle is: the volume and the file id, the whole 128-bit one where the system gives it (ReFS
// numbers files beyond 64 bits), else the volume serial number and the file index. Empty when the entry is not of the
// kind asked for (a folder, or anything but a folder; a link to a folder is a link).
std::optional<EntryIdentity> IdentityOf(HANDLE h, bool folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
    const bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                          (folder || !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT));
    if (isFolder != folder) return std::nullopt;
    EntryIdentity identity;
    FileIdInformation id{};
    if (::GetFileInformationByHandleEx(h, kFileIdInfo, &id, sizeof id)) {
        identity.device = id.VolumeSerialNumber;
        std::memcpy(&identity.inode, id.FileId, 8);
        std::memcpy(&identity.inodeHigh, id.FileId + 8, 8);
    } else {
        identity.device = info.dwVolumeSerialNumber;
        identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return identity;
}

// Every volume Windows serves keeps its file ids while a file lives and keeps its name: they alone say who it is.
bool SameEntry(const EntryIdentity& then, const EntryIdentity& now) {
    return then.device == now.device && then.inode == now.inode && then.inodeHigh == now.inodeHigh;
}

std::optional<EntryStatus> StatusOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
    return win32::EntryStatusOf(info, ::GetFileType(h));
}

bool IsFile(HANDLE h, const BY_HANDLE_FILE_INFORMATION& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(h, &info) && info.dwVolumeSerialNumber == file.dwVolumeSerialNumber &&
           info.nFileIndexHigh == file.nFileIndexHigh && info.nFileIndexLow == file.nFileIndexLow;
}

// A handle of the same file with the right to rename and delete it, for one step.
HANDLE DeleterOf(HANDLE entry) {
    return ::ReOpenFile(entry, DELETE | SYNCHRONIZE, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT);
}

// Marks the entry to be deleted when its last handle is closed. The disposition would delete an empty folder too;
// DeleteFile refuses every folder, and so does this. A read-only file is deleted all the same, its other names
// keeping the attribute (the entry's handle holds FILE_WRITE_ATTRIBUTES for that).
FileResult<> MarkForDeletion(HANDLE entry) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(entry, &info)) return win32::FailureOfError(::GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return win32::FailureOfError(ERROR_DIRECTORY);
    HANDLE deleter = DeleterOf(entry);
    if (deleter == INVALID_HANDLE_VALUE) return win32::FailureOfError(::GetLastError());
    const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    FileResult<> marked = readOnly ? win32::MarkReadOnlyForDeletion(entry, deleter) : win32::MarkForDeletion(deleter);
    ::CloseHandle(deleter);
    return marked;
}

}  // namespace

std::optional<FolderIdentity> IdentifyFolder(const std::string& folder) {
    const std::wstring path = win32::SystemPath(FolderPath(folder));
    if (path.empty() || folder.find('\0') != std::string::npos) return std::nullopt;
    // Reparse points on the way are followed, as every open of the path follows them.
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto identity = IdentityOf(h, true);
    ::CloseHandle(h);
    return identity;
}

std::optional<EntryIdentity> IdentifyFile(const std::string& path) {
    const std::wstring name = win32::SystemPath(path);
    if (name.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    // The entry itself: a reparse point is identified as itself.
    HANDLE h = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto identity = IdentityOf(h, false);
    ::CloseHandle(h);
    return identity;
}

// ---- FolderHandle ----

FolderOpenResult FolderHandle::Open(const std::string& folder, const FolderIdentity& identity, FolderHandle& out) {
    out.Close();
    if (folder.find('\0') != std::string::npos) return FolderOpenResult::Missing;
    const std::wstring path = win32::SystemPath(FolderPath(folder));
    // Traverse access makes the share mode count: without FILE_SHARE_DELETE no one can open the folder to rename or
    // delete it while this handle lives.
    HANDLE h =
        ::CreateFileW(path.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Another program is renaming or deleting it right now.
        if (error == ERROR_SHARING_VIOLATION) return FolderOpenResult::Locked;
        return FolderOpenResult::Missing;
    }
    const auto now = IdentityOf(h, true);
    if (!now || !SameEntry(identity, *now)) {
        ::CloseHandle(h);
        return FolderOpenResult::Changed;
    }
    out.handle_ = AsNative(h);
    return FolderOpenResult::Opened;
}

std::optional<EntryStatus> FolderHandle::QueryEntry(const std::string& name) const {
    if (!IsOpen() || !UsableName(name)) return std::nullopt;
    DWORD error = 0;
    bool notFound = false;
    HANDLE h = OpenRelative(AsHandle(handle_), name, FILE_READ_ATTRIBUTES, error, notFound);
    if (h == INVALID_HANDLE_VALUE) {
        if (notFound) return std::nullopt;
        // Something is there that will not be looked at (a file being deleted, one that refuses every reader).
        return EntryStatus{};
    }
    auto status = StatusOfHandle(h);
    ::CloseHandle(h);
    return status ? status : EntryStatus{};
}

void FolderHandle::Close() {
    if (IsOpen()) {
        ::CloseHandle(AsHandle(handle_));
        handle_ = kNoNativeHandle;
    }
}

// ---- FolderEntry ----

FileResult<> FolderEntry::Open(const FolderHandle& folder, const std::string& name, FolderEntry& out) {
    out.Close();
    if (!folder.IsOpen() || !UsableName(name)) return win32::FailureOfError(ERROR_FILE_NOT_FOUND);
    // For its attributes only: such a handle meets no other program's sharing mode.
    DWORD error = 0;
    bool notFound = false;
    HANDLE h =
        OpenRelative(AsHandle(folder.Native()), name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, error, notFound);
    if (h == INVALID_HANDLE_VALUE) return win32::FailureOfError(error);
    out.folder_ = folder.Native();
    out.handle_ = AsNative(h);
    out.name_ = name;
    return {};
}

std::optional<EntryStatus> FolderEntry::Status() const {
    return IsOpen() ? StatusOfHandle(AsHandle(handle_)) : std::nullopt;
}

bool FolderEntry::Is(const EntryIdentity& identity) const {
    if (!IsOpen()) return false;
    const auto now = IdentityOf(AsHandle(handle_), false);
    return now && SameEntry(identity, *now);
}

bool FolderEntry::StillNamed() const {
    if (!IsOpen()) return false;
    BY_HANDLE_FILE_INFORMATION held{};
    if (!::GetFileInformationByHandle(AsHandle(handle_), &held)) return false;
    DWORD error = 0;
    bool notFound = false;
    HANDLE named = OpenRelative(AsHandle(folder_), name_, FILE_READ_ATTRIBUTES, error, notFound);
    if (named == INVALID_HANDLE_VALUE) return false;
    const bool same = IsFile(named, held);
    ::CloseHandle(named);
    return same;
}

bool FolderEntry::AddOwnerWritePermissionToSoleName() {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsOpen() || !::GetFileInformationByHandle(AsHandle(handle_), &info)) return false;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
    if (info.nNumberOfLinks != 1) return false;
    return win32::SetReadOnlyThroughHandle(AsHandle(handle_), false);
}

bool FolderEntry::RemoveOwnerWritePermission() {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsOpen() || !::GetFileInformationByHandle(AsHandle(handle_), &info)) return false;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
    return win32::SetReadOnlyThroughHandle(AsHandle(handle_), true);
}

FileResult<> FolderEntry::RenameNoReplace(const std::string& newName) {
    static const auto setInformation = NtdllCall<NtSetInformationFileCall>("NtSetInformationFile");
    if (!IsOpen() || !UsableName(newName) || !setInformation)
        return win32::FailureOfError(setInformation ? ERROR_FILE_NOT_FOUND : ERROR_CALL_NOT_IMPLEMENTED);
    const std::wstring wide = win32::Widen(newName);
    // The new name is relative to the held folder: the entry stays where it is, whatever the folder's path leads to.
    // The native call takes it as it stands; the Win32 wrapper would first make it a path of the working folder.
    std::vector<unsigned char> buffer(sizeof(NativeRenameInformation) + wide.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<NativeRenameInformation*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = AsHandle(folder_);
    rename->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, wide.data(), wide.size() * sizeof(wchar_t));
    BY_HANDLE_FILE_INFORMATION file{};
    HANDLE deleter =
        ::GetFileInformationByHandle(AsHandle(handle_), &file) ? DeleterOf(AsHandle(handle_)) : INVALID_HANDLE_VALUE;
    if (deleter == INVALID_HANDLE_VALUE) return win32::FailureOfError(::GetLastError());
    NativeIoStatus io{};
    const NtStatus status =
        setInformation(deleter, &io, buffer.data(), static_cast<ULONG>(buffer.size()), kFileRenameInformation);
    ::CloseHandle(deleter);
    if (status < 0) return win32::FailureOfError(ErrorOfStatus(status));
    name_ = newName;
    // Wine reopens a handle by the name it was opened under, which is gone now: the entry is opened again under its
    // new name, if that is still this very file.
    DWORD error = 0;
    bool notFound = false;
    HANDLE renamed =
        OpenRelative(AsHandle(folder_), newName, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, error, notFound);
    if (renamed != INVALID_HANDLE_VALUE && IsFile(renamed, file)) {
        ::CloseHandle(AsHandle(handle_));
        handle_ = AsNative(renamed);
    } else if (renamed != INVALID_HANDLE_VALUE) {
        ::CloseHandle(renamed);
    }
    return {};
}

FileResult<> FolderEntry::Remove() {
    if (!IsOpen()) return win32::FailureOfError(ERROR_FILE_NOT_FOUND);
    const FileResult<> removed = MarkForDeletion(AsHandle(handle_));
    // The name goes when the last handle of the file is closed: the entry's is the last of ours.
    Close();
    return removed;
}

void FolderEntry::Close() {
    if (IsOpen()) ::CloseHandle(AsHandle(handle_));
    handle_ = kNoNativeHandle;
    folder_ = kNoNativeHandle;
}

}  // namespace blanq::platform
