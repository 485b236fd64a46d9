// The names and the tag of a fill folder, alike on every system but for the tag's line ends.
#pragma once

#include <string>

namespace blanq::platform {

inline constexpr char kCacheTagName[] = "CACHEDIR.TAG";
inline constexpr char kFillFolderPrefix[] = ".Blanq-fill-";

// The tag backup programs look for (its first line is the signature they read); the rest is for whoever opens it,
// in the line ends of the system's own text files.
inline std::string CacheTagText(const char* lineEnd) {
    return std::string("Signature: 8a477f597d28d172789f06886806bc55") + lineEnd +
           "# This folder holds the fill of Blanq's free-space wipe for a moment and is" + lineEnd +
           "# empty otherwise; backups leave it out." + lineEnd;
}

}  // namespace blanq::platform
