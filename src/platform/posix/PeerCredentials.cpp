#include "platform/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace blanq::platform {

std::uint32_t CurrentUserId() { return static_cast<std::uint32_t>(::geteuid()); }

std::optional<std::uint32_t> PeerUserId(std::intptr_t socketDescriptor) {
    if (socketDescriptor < 0) return std::nullopt;
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    // An unconnected socket reports no process at all.
    if (credentials.pid == 0) return std::nullopt;
    return static_cast<std::uint32_t>(credentials.uid);
}

}  // namespace blanq::platform
