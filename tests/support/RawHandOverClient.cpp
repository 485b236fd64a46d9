#include "support/RawHandOverClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "desktop/U_AppInstances.h"

namespace blanq::test {

sockaddr_un HandOverAddress(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    return address;
}

void HandOverRawlyAndExit(const sockaddr_un& address, const std::string& bytes, int sentFd) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        ::_exit(kCannotConnect);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) ::_exit(kNotTaken);
        sent += static_cast<std::size_t>(n);
    }
    const char out = 1;
    if (sentFd >= 0 && ::write(sentFd, &out, 1) != 1) ::_exit(kNotTaken);
    // The greeting comes first, the acknowledgement after the message.
    char answer = 0;
    if (::recv(fd, &answer, 1, 0) != 1 || answer != kHandOverHello) ::_exit(kNotTaken);
    if (::recv(fd, &answer, 1, 0) == 1 && answer == kHandOverAck) ::_exit(kAcknowledged);
    ::_exit(kNotTaken);
}

}  // namespace blanq::test
