// Who is at the other end of a local connection, so the program only takes files from its own user.
#pragma once

#include <cstdint>
#include <optional>

namespace blanq::platform {

// Whether the process at the other end of a connected local connection runs as the same user as this process, as
// the system recorded it when the connection was made (a process that changes its user later cannot disguise
// itself). Empty when the descriptor is no connected local connection or the peer cannot be told. On POSIX the
// descriptor is a socket and users are compared by their effective user id; on Windows it is a named pipe's handle
// and users are compared by the security identifiers of the two processes' tokens.
std::optional<bool> PeerIsThisUser(std::intptr_t connectionDescriptor);

}  // namespace blanq::platform
