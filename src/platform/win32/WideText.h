// The Win32 backend's conversions between the program's 8-bit text (UTF-8) and the system's UTF-16, and the path
// form the wide calls are given.
#pragma once

#include <string>
#include <string_view>

namespace blanq::platform::win32 {

// UTF-8 to UTF-16. A byte that is not part of valid UTF-8 becomes U+DC00 + byte, as the file functions above this
// layer spell such a byte, so a name read from the system comes back to the same name.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate U+DC80..U+DCFF becomes its byte again, any other one "?".
std::string Narrow(std::wstring_view text);

// The path as the wide file calls take it: made absolute against the working folder, "/" read as "\", "." and ".."
// resolved, then given the "\\?\" prefix ("\\?\UNC\" for a UNC name), which lifts the MAX_PATH limit. A path that
// already carries "\\?\" or "\\.\" is passed on as it stands. Empty for an empty path and for one that holds a NUL
// (the system would end the name there and act on another file).
std::wstring SystemPath(std::string_view path);

}  // namespace blanq::platform::win32
