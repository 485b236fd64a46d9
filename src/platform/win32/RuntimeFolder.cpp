#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "platform/RuntimeFolder.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

// The system allocates these descriptors itself and asks for LocalFree, so the default deleter
// would be wrong for them.
struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The user of this process's token as an SDDL string, e.g. "S-1-5-21-…-1001"; empty when it cannot be read.
std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // The first call only asks for the size. If it fails to give one, size stays 0, the buffer is
    // empty and the size test below skips the second call.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring result;
    if (size >= sizeof(TOKEN_USER) && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t* text = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            result = text;
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return result;
}

// A descriptor whose list admits this user alone, with full access to the folder and all it will contain, and
// inherits nothing from the parent.
std::unique_ptr<void, LocalFreer> OwnerOnlyDescriptor() {
    const std::wstring sid = CurrentUserSid();
    if (sid.empty()) return nullptr;
    // "O:" names the owner that EnsurePrivateFolder compares with an existing folder's. P keeps
    // the parent's entries out, OICI hands the entry on to files and folders created inside, and
    // FA is full file access.
    const std::wstring sddl = L"O:" + sid + L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return std::unique_ptr<void, LocalFreer>(descriptor);
}

// A real folder: no link or junction stands at the path.
bool IsPlainFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The user's temporary folder (inside the user's profile), without its trailing delimiter.
std::string TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    // On success n does not count the terminator; a value above the buffer size is the size
    // needed, and the buffer then holds no path.
    if (n == 0 || n > MAX_PATH + 1) return {};
    std::wstring path(buffer, n);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return win32::Narrow(path);
}

}  // namespace

bool EnsurePrivateFolder(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring wide = win32::SystemPath(path);
    const auto descriptor = OwnerOnlyDescriptor();
    if (!descriptor) return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    if (::CreateDirectoryW(wide.c_str(), &attributes)) return IsPlainFolder(wide);
    if (::GetLastError() != ERROR_ALREADY_EXISTS || !IsPlainFolder(wide)) return false;

    // A folder that was there already must be this user's; its list is then narrowed to this user alone.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR current = nullptr;
    if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &current) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, LocalFreer> ownedCurrent(current);
    PSID own = nullptr;
    BOOL ownerDefaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(descriptor.get(), &own, &ownerDefaulted) || !own || !::EqualSid(owner, own))
        return false;
    PACL list = nullptr;
    BOOL present = FALSE;
    BOOL listDefaulted = FALSE;
    if (!::GetSecurityDescriptorDacl(descriptor.get(), &present, &list, &listDefaulted) || !present) return false;
    return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(wide.c_str()), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   list, nullptr) == ERROR_SUCCESS;
}

// Named pipes have no path limit of that kind: entryLength only matters where sockets are files.
std::optional<std::string> PrivateRuntimeFolder(const std::string& name, std::size_t /*entryLength*/) {
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return std::nullopt;
    std::string folder = temporary + "\\" + name;
    if (EnsurePrivateFolder(folder)) return folder;
    return std::nullopt;
}

// The handle is kept in the descriptor's place: Windows handles carry 32 significant bits (HandleToLong).
std::optional<ExclusiveFileLock> ExclusiveFileLock::Lock(const std::string& path, bool wait, bool* held) {
    if (held) *held = false;
    const std::wstring wide = win32::SystemPath(path);
    if (wide.empty()) return std::nullopt;
    const auto descriptor = OwnerOnlyDescriptor();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    const HANDLE file = ::CreateFileW(
        wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        descriptor ? &attributes : nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    OVERLAPPED whole{};
    const bool plain = ::GetFileInformationByHandle(file, &info) &&
                       !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    if (!plain || !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY), 0, MAXDWORD,
                                MAXDWORD, &whole)) {
        if (held) *held = plain && ::GetLastError() == ERROR_LOCK_VIOLATION;
        ::CloseHandle(file);
        return std::nullopt;
    }
    return ExclusiveFileLock(static_cast<int>(::HandleToLong(file)));
}

// Closing the handle releases the lock; the system releases it as well when the process ends.
void ExclusiveFileLock::Release(int descriptor) { ::CloseHandle(::LongToHandle(descriptor)); }

// ---- the copies' pipe ----

std::optional<std::string> InstanceChannelName(const std::string&, const std::string& identity) {
    const std::wstring sid = CurrentUserSid();
    if (sid.empty()) return std::nullopt;
    return "\\\\.\\pipe\\blanq-" + win32::Narrow(sid) + "-" + identity;
}

std::optional<ChannelClaim> ChannelClaim::Claim(const std::string& channelName) {
    const std::wstring sid = CurrentUserSid();
    if (sid.empty() || channelName.empty()) return std::nullopt;
    // This user alone, with every right on the pipe (also that of making more instances of it).
    const std::wstring sddl = L"O:" + sid + L"D:P(A;;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return std::nullopt;
    const std::unique_ptr<void, LocalFreer> owned(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // The server's instances are made with the same type and count as this one.
    const HANDLE pipe = ::CreateNamedPipeW(win32::Widen(channelName).c_str(),
                                           PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes);
    if (pipe == INVALID_HANDLE_VALUE) return std::nullopt;
    return ChannelClaim(reinterpret_cast<std::intptr_t>(pipe));
}

ChannelClaim::ChannelClaim(ChannelClaim&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

ChannelClaim& ChannelClaim::operator=(ChannelClaim&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

// A copy that connected to this instance in the moment it lived finds it closed, and tries again.
ChannelClaim::~ChannelClaim() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace blanq::platform
