// The text and folder helpers of the product identification. The rules built on them were written against exactly
// this behaviour at the edges (ASCII-only folding, clamped lengths, empty fields), so none of it is "improved" here.
#include "update/U_VigilFct_Text.h"

#include <algorithm>

#include "sys/U_DovrelUtils.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {

namespace {

constexpr char kDelimiter = platform::kPathDelimiter;
constexpr std::string_view kUrlStart = "http://";
constexpr std::string_view kAllEntries = "*";
constexpr std::string_view kCurrentFolderEntry = ".";
constexpr std::string_view kParentFolderEntry = "..";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::size_t ClampedLength(std::string_view text, int n) {
    return n <= 0 ? 0 : std::min(text.size(), static_cast<std::size_t>(n));
}

bool IsDelimiterOf(char c, std::string_view delimiters) { return delimiters.find(c) != std::string_view::npos; }

bool IsFolderEntry(std::string_view name) { return name == kCurrentFolderEntry || name == kParentFolderEntry; }

// One entry of a folder listing, as the searches below need it.
struct FolderEntry {
    std::string name;
    bool isFolder = false;  // a link to a folder too
    bool isLink = false;
};

// Every entry of folder (given with its delimiter) but "." and "..", hidden ones included, in the order the file
// system gives them.
std::vector<FolderEntry> ListEntries(const std::string& folder) {
    std::vector<FolderEntry> entries;
    WideFindData data;
    FindHandle search = WideFindFirstFile(PathToWide(folder + std::string(kAllEntries)), data);
    for (bool found = search.IsValid(); found; found = search.FindNext(data)) {
        std::string name = WideToPath(data.cFileName);
        if (IsFolderEntry(name)) continue;
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entries.push_back({std::move(name), isFolder, isLink});
    }
    return entries;
}

// Depth first: a subfolder's matches come before those of the entries after it. A folder is entered only when it is
// one itself; a link to a folder is not followed, so a link back up cannot make the walk endless.
template <typename Matches>
void FindFilesBelow(const std::string& folder, const Matches& matches, std::vector<std::string>& list) {
    for (const FolderEntry& entry : ListEntries(folder)) {
        const std::string path = folder + entry.name;
        if (entry.isFolder && !entry.isLink) {
            FindFilesBelow(path + kDelimiter, matches, list);
        } else if (!entry.isFolder && matches(entry.name)) {
            list.push_back(path);
        }
    }
}

// The redirection of a 64-bit system's file system is off while a search runs and on again afterwards.
class RedirectionOff {
public:
    RedirectionOff() { DisableWow64Redirection(true); }
    ~RedirectionOff() { DisableWow64Redirection(false); }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;
};

}  // namespace

std::string TrimText(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsTrimmed(text[first])) ++first;
    while (last > first && IsTrimmed(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

std::string LowerCaseAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool ContainsText(std::string_view part, std::string_view whole) {
    if (part.empty()) return false;
    return LowerCaseAscii(whole).find(LowerCaseAscii(part)) != std::string::npos;
}

bool StartsText(std::string_view text, std::string_view prefix) {
    return SameTextAscii(LeftText(text, static_cast<int>(prefix.size())), prefix);
}

bool EndsText(std::string_view text, std::string_view suffix) {
    return SameTextAscii(RightText(text, static_cast<int>(suffix.size())), suffix);
}

bool StartsStr(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string RemovePrefixText(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size() || !StartsText(text, prefix)) return std::string(text);
    return TrimText(text.substr(prefix.size()));
}

std::string RemoveSuffixText(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size() || !EndsText(text, suffix)) return std::string(text);
    return TrimText(text.substr(0, text.size() - suffix.size()));
}

std::string LeftText(std::string_view text, int n) { return std::string(text.substr(0, ClampedLength(text, n))); }

std::string RightText(std::string_view text, int n) {
    const std::size_t length = ClampedLength(text, n);
    return std::string(text.substr(text.size() - length));
}

int MaxInt(int a, int b) { return a > b ? a : b; }

int CountFields(std::string_view text, std::string_view delimiters) {
    if (text.empty()) return 0;
    const auto count = std::count_if(text.begin(), text.end(), [&](char c) { return IsDelimiterOf(c, delimiters); });
    return 1 + static_cast<int>(count);
}

std::string ExtractField(std::string_view text, int index, std::string_view delimiters) {
    if (index < 0) return {};
    std::size_t start = 0;
    for (int field = 0; field < index; ++field) {
        std::size_t end = start;
        while (end < text.size() && !IsDelimiterOf(text[end], delimiters)) ++end;
        if (end >= text.size()) return {};
        start = end + 1;
    }
    std::size_t end = start;
    while (end < text.size() && !IsDelimiterOf(text[end], delimiters)) ++end;
    return std::string(text.substr(start, end - start));
}

std::string TextAfter(std::string_view text, std::string_view separator) {
    const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
    if (at == std::string_view::npos) return std::string(text);
    return std::string(text.substr(at + separator.size()));
}

std::string TextBefore(std::string_view text, std::string_view separator) {
    const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
    if (at == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, at));
}

std::string StripTrailingUrls(std::string_view text) {
    std::string result(text);
    // Each pass removes a whole web address of at least seven characters, so the passes come to an end.
    for (;;) {
        const int n = CountFields(result, " ");
        if (n <= 1) return result;
        const std::string last = ExtractField(result, n - 1, " ");
        if (!StartsText(last, kUrlStart)) return result;
        result = TrimText(RemoveSuffixText(result, last));
    }
}

std::string FileNameOfPath(std::string_view path) {
    const std::size_t slash = platform::LastPathDelimiter(path);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FileExtOfPath(std::string_view path) {
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string WithTrailingDelimiter(std::string_view folder) {
    std::string result(folder);
    if (!platform::EndsWithPathDelimiter(result)) result += kDelimiter;
    return result;
}

std::string FileNameNoExt(std::string_view path) {
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// An empty folder would become the file system's root with its delimiter added; no caller means to walk all of it.
void FindFilesByExt(const std::string& folder, const std::string& extension, std::vector<std::string>& list) {
    if (folder.empty()) return;
    const RedirectionOff redirectionOff;
    FindFilesBelow(
        WithTrailingDelimiter(folder),
        [&](const std::string& name) { return SameTextAscii(FileExtOfPath(name), extension); }, list);
}

void FindFilesByName(const std::string& folder, const std::string& name, std::vector<std::string>& list) {
    if (folder.empty()) return;
    const RedirectionOff redirectionOff;
    FindFilesBelow(
        WithTrailingDelimiter(folder), [&](const std::string& entry) { return SameTextAscii(entry, name); }, list);
}

void ListSubfolders(const std::string& folder, std::vector<std::string>& list) {
    if (folder.empty()) return;
    const RedirectionOff redirectionOff;
    const std::string prefix = WithTrailingDelimiter(folder);
    for (const FolderEntry& entry : ListEntries(prefix))
        if (entry.isFolder) list.push_back(prefix + entry.name);
}

}  // namespace blanq
