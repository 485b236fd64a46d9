// How the system itself reads a file name that a user hands the program: which file a name that is not absolute
// means, and which names the system would quietly turn into another object than the file they spell.
#pragma once

#include <string>
#include <string_view>

namespace blanq::platform {

// The name made absolute the way the system resolves it for a file call, against this process's working folder.
// POSIX: the working folder joined to a relative name, nothing else changed. Windows: GetFullPathNameW, so a
// root-relative name ("\Users\x") lies on the working folder's drive and a drive-relative one ("D:x") in that
// drive's own current folder. An absolute name and an empty one come back unchanged; empty when the system cannot
// resolve the name.
std::string FullPathName(std::string_view name);

// True for a name the system would not take as the file it spells, so that acting on it would act on something
// else. Never on POSIX, where a name is its bytes. On Windows: a device-namespace name ("\\.\…", "\\?\GLOBALROOT\…",
// "\??\…"), a reserved device name as the last part (CON, PRN, AUX, NUL, COM1…COM9, LPT1…LPT9, CONIN$, CONOUT$,
// also with an extension), an alternate-data-stream part (a ":" other than a drive's), and a part that ends in a dot
// or a space, which the system strips.
bool SystemWouldAlterName(std::string_view name);

}  // namespace blanq::platform
