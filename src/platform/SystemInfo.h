// Facts about the running system: the kernel, the process's bitness and the user it runs as.
#pragma once

#include <string>

namespace blanq::platform {

// The kernel's release text as the kernel reports it (e.g. "6.1.0-28-amd64"); empty when it cannot be had.
std::string KernelRelease();

// The number the system knows this process by.
unsigned long ProcessId();

// True when the process acts with the system's full rights: the superuser on POSIX, an elevated token on Windows.
bool IsAdministratorUser();

// True for a 32-bit build of the program running on a 64-bit kernel: the counterpart of a 32-bit process under WOW64.
bool Is32BitProcessOn64BitKernel();

}  // namespace blanq::platform
