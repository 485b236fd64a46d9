#include "platform/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <string_view>

namespace blanq::platform {

namespace {

// Machine names of 64-bit kernels. A 32-bit personality (linux32) makes the kernel report a 32-bit machine on
// purpose, and the program then takes it at its word.
bool IsMachine64Bit(std::string_view machine) {
    return machine.find("64") != std::string_view::npos || machine == "s390x" || machine == "alpha";
}

}  // namespace

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

std::string KernelRelease() {
    struct utsname names {};
    if (::uname(&names) != 0) return {};
    return std::string(names.release);
}

bool IsAdministratorUser() { return ::geteuid() == 0; }

bool Is32BitProcessOn64BitKernel() {
    if constexpr (sizeof(void*) > 4) {
        return false;
    } else {
        struct utsname names {};
        return ::uname(&names) == 0 && IsMachine64Bit(names.machine);
    }
}

}  // namespace blanq::platform
