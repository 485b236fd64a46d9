// Who is at the other end of a local connection, so the program only takes files from its own user.
#pragma once

#include <cstdint>
#include <optional>

namespace blanq::platform {

// The effective user id of this process.
std::uint32_t CurrentUserId();

// The effective user id of the process at the other end of a connected local socket, as the system recorded it when
// the connection was made (a process that changes its user later cannot disguise itself). Empty when the descriptor
// is no connected local socket.
std::optional<std::uint32_t> PeerUserId(std::intptr_t socketDescriptor);

}  // namespace blanq::platform
