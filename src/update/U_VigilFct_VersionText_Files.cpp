#include "update/U_VigilFct_VersionText_Files.h"

#include "platform/FileSystem.h"
#include "sys/U_UnicodeUtils.h"
#include "update/U_VigilFct_Text.h"

namespace blanq::versiontext {

namespace {

// Generous for an INI file, a change log or an installer's log; anything larger is not the file a rule expects.
constexpr std::size_t kMaxTextFileSize = 8 * 1024 * 1024;
// How much of a file's beginning its first line is looked for in.
constexpr std::size_t kFirstLineReadSize = 64 * 1024;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr char16_t kUtf16Mark = 0xFEFF;

std::u16string Utf16LeUnits(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    return units;
}

std::string Utf16LeToText(std::string_view bytes) {
    std::u16string units = Utf16LeUnits(bytes);
    if (!units.empty() && units.front() == kUtf16Mark) units.erase(0, 1);
    return WideToAnsi(units);
}

// The text of a file's bytes as a string list would load them: the byte-order mark tells UTF-8 or UTF-16LE, and
// without one the bytes are taken as they are.
std::string DecodeText(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return std::string(bytes.substr(kUtf8Mark.size()));
    if (bytes.substr(0, kUtf16LeMark.size()) == kUtf16LeMark) return Utf16LeToText(bytes);
    return std::string(bytes);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        lines.emplace_back(text.substr(start, end - start));
        if (end < text.size()) end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        start = end;
    }
    return lines;
}

std::optional<std::string> ReadBounded(const std::string& path) {
    return platform::ReadWholeFile(path, kMaxTextFileSize).Optional();
}

// A value enclosed in a pair of the same quotes loses them, as the profile functions give it.
std::string WithoutEnclosingQuotes(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::vector<std::string> SplitTextLines(std::string_view bytes) { return SplitLines(DecodeText(bytes)); }

std::optional<std::vector<std::string>> ReadTextLines(const std::string& path) {
    const auto bytes = ReadBounded(path);
    if (!bytes) return std::nullopt;
    return SplitTextLines(*bytes);
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
    platform::ReadableFile file;
    if (!file.Open(path)) return std::nullopt;
    std::string head(kFirstLineReadSize, '\0');
    head.resize(file.ReadAt(0, head.data(), head.size()).value_or(0));
    const auto lines = SplitTextLines(head);
    if (lines.empty()) return std::nullopt;
    return lines.front();
}

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section, std::string_view key) {
    bool inSection = false;
    bool sectionSeen = false;
    for (const std::string& rawLine : SplitTextLines(text)) {
        const std::string line = TrimText(rawLine);
        if (!line.empty() && line.front() == '[') {
            // Only the first section of the name is read.
            if (sectionSeen) return std::nullopt;
            const std::size_t close = line.find(']');
            const std::string name =
                TrimText(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = SameTextAscii(name, section);
            sectionSeen = inSection;
            continue;
        }
        if (!inSection || line.empty() || line.front() == ';') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        if (SameTextAscii(TrimText(line.substr(0, equals)), key))
            return WithoutEnclosingQuotes(TrimText(line.substr(equals + 1)));
    }
    return std::nullopt;
}

std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section, std::string_view key) {
    const auto bytes = ReadBounded(path);
    if (!bytes) return std::nullopt;
    return FindIniValue(*bytes, section, key);
}

std::optional<std::string> ReadUtf16LeFile(const std::string& path) {
    const auto bytes = ReadBounded(path);
    if (!bytes) return std::nullopt;
    return Utf16LeToText(*bytes);
}

}  // namespace blanq::versiontext
