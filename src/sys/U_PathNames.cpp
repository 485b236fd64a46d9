#include "sys/U_PathNames.h"

#include <vector>

#include "platform/FileSystem.h"

namespace blanq {
namespace {

constexpr std::string_view kNulSign = "\xE2\x90\x80";   // U+2400, in UTF-8

template <typename Char>
bool IsDelimiter(Char c) {
    return c == static_cast<Char>(platform::kPathDelimiter);
}

template <typename Char>
bool IsAbsolute(std::basic_string_view<Char> name) {
    return !name.empty() && IsDelimiter(name.front());
}

template <typename Char>
std::basic_string<Char> Clean(std::basic_string_view<Char> name, std::basic_string_view<Char> folder) {
    using String = std::basic_string<Char>;
    if (name.empty()) return {};
    String joined;
    if (!IsAbsolute(name) && !folder.empty()) {
        joined.assign(folder);
        joined += static_cast<Char>(platform::kPathDelimiter);
    }
    joined.append(name);

    const bool absolute = IsAbsolute(std::basic_string_view<Char>(joined));
    std::vector<std::basic_string_view<Char>> segments;
    bool endsAsFolder = false;
    const std::basic_string_view<Char> all(joined);
    std::size_t at = 0;
    while (at <= all.size()) {
        std::size_t end = at;
        while (end < all.size() && !IsDelimiter(all[end])) ++end;
        const auto segment = all.substr(at, end - at);
        const bool last = end >= all.size();
        if (segment.size() == 1 && segment[0] == static_cast<Char>('.')) {
            if (last) endsAsFolder = true;
        } else if (!segment.empty()) {
            segments.push_back(segment);
        } else if (last) {
            endsAsFolder = true;   // the name ended in a delimiter
        }
        at = end + 1;
    }

    String out;
    if (absolute) out += static_cast<Char>(platform::kPathDelimiter);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += static_cast<Char>(platform::kPathDelimiter);
        out.append(segments[i]);
    }
    if (segments.empty()) {
        // The root, or the folder a relative name such as "./" stands for.
        if (!absolute) out += static_cast<Char>('.');
        if (!absolute && endsAsFolder) out += static_cast<Char>(platform::kPathDelimiter);
        return out;
    }
    if (endsAsFolder) out += static_cast<Char>(platform::kPathDelimiter);
    return out;
}

}  // namespace

bool IsAbsolutePath(std::string_view name) { return IsAbsolute(name); }
bool IsAbsolutePath(std::u16string_view name) { return IsAbsolute(name); }

std::string MakeAbsolutePath(std::string_view name, std::string_view folder) { return Clean(name, folder); }

std::u16string MakeAbsolutePath(std::u16string_view name, std::u16string_view folder) { return Clean(name, folder); }

std::string MakeAbsolutePath(std::string_view name) {
    if (IsAbsolute(name)) return Clean(name, std::string_view());
    return Clean(name, std::string_view(platform::CurrentDirectory()));
}

bool HoldsNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }
bool HoldsNul(std::u16string_view name) { return name.find(u'\0') != std::u16string_view::npos; }

std::string NameForLog(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '\0') out += kNulSign;
        else out += c;
    }
    return out;
}

}  // namespace blanq
