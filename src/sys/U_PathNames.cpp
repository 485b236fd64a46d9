#include "sys/U_PathNames.h"

#include <vector>

#include "platform/NameResolution.h"
#include "platform/Paths.h"
#include "sys/U_LogText.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

constexpr std::string_view kCurrentSegment = ".";

// The root a clean name begins with: one delimiter, or on Windows a drive's root or the two delimiters of a network
// name, which must stay two.
std::string RootOf(std::string_view path) {
    if (!platform::IsAbsolutePath(path)) return {};
#ifdef _WIN32
    if (path.size() >= 3 && path[1] == ':') return std::string(path.substr(0, 2)) + platform::kPathDelimiter;
    return std::string(2, platform::kPathDelimiter);
#else
    return std::string(1, platform::kPathDelimiter);
#endif
}

std::string Clean(std::string_view name, std::string_view folder) {
    if (name.empty()) return {};
    const std::string joined =
        platform::IsAbsolutePath(name) || folder.empty() ? std::string(name) : platform::JoinPath(folder, name);
    const std::string root = RootOf(joined);
    std::string_view rest = std::string_view(joined).substr(root.empty() ? 0 : (root.size() == 3 ? 2 : 0));

    std::vector<std::string_view> segments;
    bool endsAsFolder = false;
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = at;
        while (end < rest.size() && !platform::IsPathDelimiter(rest[end])) ++end;
        const std::string_view segment = rest.substr(at, end - at);
        const bool last = end >= rest.size();
        if (segment == kCurrentSegment || segment.empty()) {
            // A trailing "." or delimiter says the name is a folder; that stays said.
            if (last && !segments.empty()) endsAsFolder = true;
        } else {
            segments.push_back(segment);
        }
        at = end + 1;
    }

    std::string out = root;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += platform::kPathDelimiter;
        out.append(segments[i]);
    }
    if (segments.empty() && root.empty()) return std::string(kCurrentSegment);
    if (endsAsFolder) out += platform::kPathDelimiter;
    return out;
}

}  // namespace

bool IsAbsolutePath(std::string_view name) { return platform::IsAbsolutePath(name); }
bool IsAbsolutePath(std::u16string_view name) { return platform::IsAbsolutePath(WideToPath(name)); }

std::string MakeAbsolutePath(std::string_view name, std::string_view folder) { return Clean(name, folder); }

std::u16string MakeAbsolutePath(std::u16string_view name, std::u16string_view folder) {
    // Names that are not UTF-8 make the trip to their bytes and back unchanged.
    return PathToWide(Clean(WideToPath(name), WideToPath(folder)));
}

std::string MakeAbsolutePath(std::string_view name) {
    // Resolved or cleaned, such a name would lose what makes it unusable; as it stands, every receiver refuses it.
    if (platform::SystemWouldAlterName(name)) return std::string(name);
    if (name.empty() || platform::IsAbsolutePath(name)) return Clean(name, std::string_view());
    const std::string full = platform::FullPathName(name);
    if (full.empty()) return std::string(name);
    return Clean(full, std::string_view());
}

bool HoldsNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }
bool HoldsNul(std::u16string_view name) { return name.find(u'\0') != std::u16string_view::npos; }

bool IsUnusableName(std::string_view name) { return HoldsNul(name) || platform::SystemWouldAlterName(name); }
bool IsUnusableName(std::u16string_view name) { return HoldsNul(name) || IsUnusableName(WideToPath(name)); }

std::string NameForLog(std::string_view name) { return EscapeForLog(name); }

std::string NameForLog(std::u16string_view name) { return EscapeForLog(name); }

}  // namespace blanq
