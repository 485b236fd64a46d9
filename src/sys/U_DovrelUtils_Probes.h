// Environment probes of the general utilities: the system's version text, the WOW64 and administrator tests, the
// Yes/No texts and the installed-products lookup in the uninstall lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blanq {

class RegistryReader;

// Platform ids of the system's version record.
inline constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
// Where windows.h is included first these names are its own macros, with the same values.
#ifndef VER_PLATFORM_WIN32_WINDOWS
inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
#endif
#ifndef VER_PLATFORM_WIN32_NT
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
#endif

// What the Windows version query reports of the system.
struct WindowsVersionRecord {
    std::uint32_t platformId = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::string servicePack;  // e.g. " A" on Windows 98 second edition
};

// The version fields of the workstation query.
struct WorkstationVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

// The version text of a Windows system, e.g. "4.10 (98SE)" or "6.1 (Seven)". version is the version query's record
// (none: the query failed); workstation is the workstation query's answer (none: it failed), used for the NT family.
std::string WindowsVersionTextOf(const std::optional<WindowsVersionRecord>& version,
                                 const std::optional<WorkstationVersion>& workstation);
// The NT family's text from the workstation query: "10.0 (Windows10)", "5.2", or "Unknown" when the query failed.
std::string NTVersionTextOf(const std::optional<WorkstationVersion>& workstation);
// The version text of a Linux system from the kernel release and the os-release files (the first that could be
// read counts): "6.1.0-28-amd64 (Debian GNU/Linux 12 (bookworm))", only one of the two when the other is missing,
// "Unknown" when neither is known.
std::string LinuxVersionTextOf(std::string_view kernelRelease, const std::optional<std::string>& osRelease,
                               const std::optional<std::string>& fallbackOsRelease);

// The running system's version for the start-up log: here the kernel release and the distribution's name.
std::string GetWindowsVersionText();
// The same text: this system has no NT family of its own.
std::string GetNTVersionText();
// True when the process is a 32-bit build running on a 64-bit system.
bool IsWow64();
// True when the system is a 64-bit one: the program itself is a 64-bit build, or a 32-bit one under IsWow64.
bool Is64BitSystem();
// True when the user counts as an administrator: here, when the process acts as the superuser.
bool IsAdministrator();
// "Yes" for true, "No" for false.
std::string YesNoText(bool flag);

// Fills list (after clearing it) with the uninstall lists' entries: each list's key as "HKEY_CURRENT_USER\..." or
// "HKEY_LOCAL_MACHINE\...", then for each of its subkeys the plain-string "DisplayName", or the subkey's name when it
// has none. Without a registry argument the user's Windows programs' registry is read anew.
void ListInstalledProducts(std::vector<std::string>& list);
void ListInstalledProducts(std::vector<std::string>& list, const RegistryReader& registry);
// True when some entry of ListInstalledProducts begins with prefix, the ASCII letters compared without case.
bool IsProductInstalled(const std::string& prefix);
bool IsProductInstalled(const std::string& prefix, const RegistryReader& registry);

}  // namespace blanq
