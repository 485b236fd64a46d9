// General utilities of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blanq {

// True when the file exists, is not a directory and is larger than 0 bytes.
bool FileExistsNotEmpty(const std::u16string& path);
// Switches the 64-bit file-system redirection off (true) or on (false). There is none on this platform: always true.
bool DisableWow64Redirection(bool disable);
// The 64-bit size of a file; 0 when it cannot be found.
std::int64_t WideFileSize(const std::u16string& path);
std::int64_t WideFileSizeByFind(const std::u16string& path);
// The fixed file version of an executable as "a.b.c.d", "File not found", or empty without a version resource.
std::u16string GetFileVersionText(const std::u16string& path);

// The size text of the file list: "5    b.", "1023 b.", "1.5 Kb.", "1023 Kb.", "4.77 Mb." and so on up to "Tb.".
std::string FormatSizeText(std::int64_t size);

// ---- Environment probes and settings ----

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
    std::string servicePack;   // e.g. " A" on Windows 98 second edition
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

// The text of a value of the program's settings ($XDG_CONFIG_HOME/VO Zoreroriz/Blanq.conf); empty when it is
// missing or not a text. Reading creates nothing.
std::string ReadSetting(const std::string& name);
// Records a product's executable path in the maker's settings ($XDG_CONFIG_HOME/VO Zoreroriz.conf), creating the
// file and its folder when needed. Failures are silent.
void WriteProductPath(const std::string& name, const std::string& path);
// A product's recorded executable path; empty when it is missing or not a text.
std::string ReadProductPath(const std::string& name);

// Shell special-folder numbers.
#ifndef CSIDL_DESKTOP
inline constexpr int CSIDL_DESKTOP = 0x0000;
#endif
#ifndef CSIDL_APPDATA
inline constexpr int CSIDL_APPDATA = 0x001A;
#endif
#ifndef CSIDL_LOCAL_APPDATA
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
#endif
#ifndef CSIDL_SYSTEM
inline constexpr int CSIDL_SYSTEM = 0x0025;
#endif

// The path of a special folder without a trailing delimiter; empty when it cannot be had. CSIDL_APPDATA is the XDG
// data folder, CSIDL_LOCAL_APPDATA the XDG state folder, CSIDL_DESKTOP the XDG desktop folder; CSIDL_SYSTEM and
// every other number give empty.
std::string GetSpecialFolderPath(int folder);
// The per-user data folder "VO Zoreroriz/<name>/" under the data folder, created when missing; the executable's
// folder when that cannot be had. Ends in the delimiter.
std::string GetUserDataFolder(const std::string& executablePath, const std::string& name);
// Removes the ".SPK" files that file virtualisation left of the program's folder (given with its trailing
// delimiter) in the user's VirtualStore. Returns that VirtualStore folder when it existed, else empty.
std::string CleanVirtualStore(const std::string& folder);
// Deletes the entries of folder whose names end in "." and extension, enters the folders so named (only those
// that are folders and nothing else), and removes folder when it has become empty. Failures are ignored: always
// true.
bool DeleteMatchingFiles(const std::string& folder, const std::string& extension);

}  // namespace blanq
