// What the two backends of the file-system services (posix/, win32/) and the code they share (shared/) agree on.
// Not for callers outside the platform layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace blanq::platform::backend {

// A name the system must not be given: empty, or holding a NUL byte, where the system would end the name and act on
// another file.
inline bool Unusable(std::string_view path) { return path.empty() || path.find('\0') != std::string_view::npos; }

// What every call answers for such a name: it names nothing (NotFound with the system's own code for a missing
// name). Each backend gives its own.
FileFailure UnusableName();

// A replacement (see ReplaceFileContent) is written beside its file under a hidden name: "." + the file's name + "."
// + six letters and digits.
inline std::string ReplacementPrefix(std::string_view base) { return "." + std::string(base) + "."; }
inline constexpr std::size_t kReplacementRandomLength = 6;
inline constexpr std::string_view kReplacementAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace blanq::platform::backend
