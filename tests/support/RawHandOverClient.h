// A hand-over written straight to a running copy's socket by a forked process, as a client that does not follow the
// program's own steps (a piece of a message, a foreign user, a client that goes mid-way) writes it. POSIX only.
#pragma once

#include <sys/un.h>

#include <string>

namespace blanq::test {

// What the forked process came to: its exit code.
enum RawHandOverExit { kAcknowledged = 0, kNotTaken = 1, kNoUser = 2, kCannotConnect = 3 };

// The socket's address, made before the fork.
sockaddr_un HandOverAddress(const std::string& socketPath);

// In the forked process: connects to the address, sends bytes, writes one byte to sentFd when it is not -1 (so the
// test knows they are out), then waits for the running copy's greeting and its acknowledgement, and ends with the
// outcome. Only calls that are safe after a fork are made.
[[noreturn]] void HandOverRawlyAndExit(const sockaddr_un& address, const std::string& bytes, int sentFd = -1);

}  // namespace blanq::test
