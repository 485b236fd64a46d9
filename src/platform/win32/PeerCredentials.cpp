#include <windows.h>

#include "platform/PeerCredentials.h"

#include <memory>
#include <vector>

namespace blanq::platform {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle) ::CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The user token's TOKEN_USER of a process; empty when the process or its token cannot be read.
std::vector<unsigned char> ProcessUser(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    const UniqueHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) return {};
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    return buffer;
}

PSID SidOf(std::vector<unsigned char>& user) { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }

}  // namespace

// The descriptor of a local connection is the handle of its named pipe; the process at the other end is the client
// when this side is the server, else the server.
std::optional<bool> PeerIsThisUser(std::intptr_t connectionDescriptor) {
    if (connectionDescriptor == 0 || connectionDescriptor == -1) return std::nullopt;
    const auto pipe = reinterpret_cast<HANDLE>(connectionDescriptor);
    ULONG processId = 0;
    if (!::GetNamedPipeClientProcessId(pipe, &processId) || processId == ::GetCurrentProcessId()) {
        ULONG serverId = 0;
        if (::GetNamedPipeServerProcessId(pipe, &serverId) && serverId != ::GetCurrentProcessId()) processId = serverId;
    }
    if (processId == 0) return std::nullopt;
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return std::nullopt;
    auto peer = ProcessUser(process.get());
    auto own = ProcessUser(::GetCurrentProcess());
    if (peer.empty() || own.empty()) return std::nullopt;
    return ::EqualSid(SidOf(peer), SidOf(own)) != FALSE;
}

}  // namespace blanq::platform
