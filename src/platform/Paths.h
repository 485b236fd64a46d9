// How paths are spelled on this platform: the folder delimiter, what makes a path absolute, and joining a name to
// a folder. Pure text rules; nothing here asks the system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace blanq::platform {

#ifdef _WIN32
// The delimiter the program writes. Windows reads "/" as a delimiter too.
inline constexpr char kPathDelimiter = '\\';
inline constexpr bool IsPathDelimiter(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char kPathDelimiter = '/';
inline constexpr bool IsPathDelimiter(char c) { return c == '/'; }
#endif

// Position of the last delimiter, npos when there is none.
inline std::size_t LastPathDelimiter(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsPathDelimiter(path[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

// The folder part of a path with its trailing delimiter; empty when the path has none.
inline std::string FolderOfPath(std::string_view path) {
    const std::size_t slash = LastPathDelimiter(path);
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

inline bool EndsWithPathDelimiter(std::string_view path) { return !path.empty() && IsPathDelimiter(path.back()); }

// A path that does not depend on the working folder. On Windows: a drive letter with its root ("C:\"), a UNC name
// ("\\server\share\") or one of the system's own prefixes ("\\?\", "\\.\"); "C:x" and "\x" still depend on the
// working folder's drive or folder and are not absolute.
inline bool IsAbsolutePath(std::string_view path) {
#ifdef _WIN32
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && IsPathDelimiter(path[2])) return true;
    return path.size() >= 2 && IsPathDelimiter(path[0]) && IsPathDelimiter(path[1]);
#else
    return !path.empty() && path.front() == '/';
#endif
}

// folder + delimiter + name, with no second delimiter when folder already ends in one. An empty folder gives name.
inline std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && !EndsWithPathDelimiter(joined)) joined += kPathDelimiter;
    joined += name;
    return joined;
}

}  // namespace blanq::platform
