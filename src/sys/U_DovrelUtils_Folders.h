// Folders of the general utilities: the shell's special folders, the per-user data folder and the clean-up of the
// program's VirtualStore copy.
#pragma once

#include <string>

namespace blanq {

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
