/*
 * Asks the kernel, through SO_PEERCRED, which user is at the other end of a local socket; nullopt
 * means that could not be learned, false that it is another user.
 */
#include "platform/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace blanq::platform {

std::optional<bool> PeerIsThisUser(std::intptr_t connectionDescriptor) {
    if (connectionDescriptor < 0) return std::nullopt;
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(connectionDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    // An unconnected socket reports no process at all.
    if (credentials.pid == 0) return std::nullopt;
    return credentials.uid == ::geteuid();
}

}  // namespace blanq::platform
