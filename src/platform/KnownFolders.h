// The special folders as the system itself keeps them.
#pragma once

#include <optional>
#include <string>

namespace blanq::platform {

// The folder the system records for a CSIDL number (Windows' known folders; on Windows %APPDATA% and
// %LOCALAPPDATA% are honoured first when they hold an absolute path, as the session sets them to the same
// folders). Empty where the system records none: POSIX has no such records, and the program derives its folders
// from the XDG variables instead.
std::optional<std::string> SystemSpecialFolder(int csidl);

}  // namespace blanq::platform
