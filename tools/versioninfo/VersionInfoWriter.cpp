/*
 * Builds a Windows version resource in memory as a tree of nested nodes, each starting with its
 * own length, and converts the text that goes into it. The writer opens a node, appends its value
 * or children and then closes it, so inner nodes are closed before the ones around them. All nodes
 * share one growing byte buffer, and a node is known by the offset at which it starts. Oversized
 * nodes and malformed text are reported as an empty optional instead of an exception.
 */
#include "versioninfo/VersionInfoWriter.h"

#include <charconv>
#include <cstdio>

namespace blanq::versioninfo {

namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BDu;
constexpr std::uint32_t kFixedStructVersion = 0x00010000u;
constexpr std::uint16_t kBinary = 0;
constexpr std::uint16_t kText = 1;

// Appends nodes; a node's length is patched in when it is closed, so children can be written in between.
class BlockWriter {
public:
    // Returns the node's start offset, which the caller must hand to Close. Padding goes in before
    // the node and again after its key, so the value starts on a multiple of 4: "Translation"
    // takes 6 header bytes, 22 for the key and 2 for its terminator, 30 in all, padded to 32.
    std::size_t Open(std::u16string_view key, std::uint16_t valueLength, std::uint16_t type) {
        Align();
        const std::size_t start = bytes_.size();
        Word(0);
        Word(valueLength);
        Word(type);
        for (const char16_t unit : key) Word(unit);
        Word(0);
        Align();
        return start;
    }

    // The length covers the node up to its last byte, without the padding a following sibling may need.
    void Close(std::size_t start) {
        const std::size_t length = bytes_.size() - start;
        // The flag stays set and writing goes on with this length left at 0; Take then withholds
        // the whole block.
        if (length > 0xFFFF) {
            tooLarge_ = true;
            return;
        }
        bytes_[start] = static_cast<std::uint8_t>(length & 0xFF);
        bytes_[start + 1] = static_cast<std::uint8_t>(length >> 8);
    }

    void Word(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }

    void DoubleWord(std::uint32_t value) {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }

    // Moves the buffer out, so call it once, after the last Close.
    std::optional<std::vector<std::uint8_t>> Take() {
        if (tooLarge_) return std::nullopt;
        return std::move(bytes_);
    }

private:
    // Counts from the start of the buffer, which is also where the root node starts.
    void Align() {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }

    std::vector<std::uint8_t> bytes_;
    bool tooLarge_ = false;
};

std::uint32_t High(const FourPartVersion& v) { return (std::uint32_t{v[0]} << 16) | v[1]; }
std::uint32_t Low(const FourPartVersion& v) { return (std::uint32_t{v[2]} << 16) | v[3]; }

// Widens char by char, which is right for ASCII only; the table name is all hex digits.
std::u16string Ascii(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

std::optional<std::vector<std::uint8_t>> WriteVersionInfo(const VersionInfoContent& content) {
    BlockWriter w;
    // In bytes: the 13 double words written below. Adding or removing one must change this number
    // too.
    constexpr std::uint16_t kFixedInfoSize = 52;
    const std::size_t root = w.Open(u"VS_VERSION_INFO", kFixedInfoSize, kBinary);
    for (const std::uint32_t value :
         {kFixedSignature, kFixedStructVersion, High(content.fileVersion), Low(content.fileVersion),
          High(content.productVersion), Low(content.productVersion), content.fileFlagsMask, content.fileFlags,
          content.fileOS, content.fileType, content.fileSubtype, content.fileDateMS, content.fileDateLS})
        w.DoubleWord(value);

    const std::size_t stringInfo = w.Open(u"StringFileInfo", 0, kText);
    const std::size_t table = w.Open(Ascii(StringTableName(content.language, content.codePage)), 0, kText);
    for (const auto& [name, value] : content.strings) {
        // Counted in words with the terminating 0, as the system's resource compiler does.
        if (value.size() + 1 > 0xFFFF) return std::nullopt;
        // Text values count words, so "ab" gives 3, while the binary nodes give their value length
        // in bytes.
        const std::size_t node = w.Open(name, static_cast<std::uint16_t>(value.size() + 1), kText);
        for (const char16_t unit : value) w.Word(unit);
        w.Word(0);
        w.Close(node);
    }
    w.Close(table);
    w.Close(stringInfo);

    const std::size_t varInfo = w.Open(u"VarFileInfo", 0, kText);
    const std::size_t translation = w.Open(u"Translation", 4, kBinary);
    w.Word(content.language);
    w.Word(content.codePage);
    w.Close(translation);
    w.Close(varInfo);

    w.Close(root);
    return w.Take();
}

std::string StringTableName(std::uint16_t language, std::uint16_t codePage) {
    // Two 16-bit numbers of four hex digits each, plus the terminating 0.
    char name[9];
    std::snprintf(name, sizeof name, "%04x%04x", static_cast<unsigned>(language), static_cast<unsigned>(codePage));
    return name;
}

std::optional<FourPartVersion> ParseFourPartVersion(std::string_view text) {
    FourPartVersion version{};
    std::size_t part = 0;
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (true) {
        // Checked before every number: this rejects empty text, a trailing dot as in "1." and a
        // fifth part, which would index past the array.
        if (part == version.size() || p == end || *p < '0' || *p > '9') return std::nullopt;
        unsigned value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        // 65536 fails the range test; a number too big for unsigned already comes back as an
        // error.
        if (error != std::errc() || value > 0xFFFF) return std::nullopt;
        version[part++] = static_cast<std::uint16_t>(value);
        p = next;
        if (p == end) return version;
        if (*p++ != '.') return std::nullopt;
    }
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // Sequence length, the bits of the lead byte, and the least value that needs that length.
        std::size_t extra = 0;
        char32_t cp = c;
        char32_t least = 0;
        if (c >= 0x80) {
            if ((c & 0xE0) == 0xC0) {
                extra = 1;
                cp = c & 0x1F;
                least = 0x80;
            } else if ((c & 0xF0) == 0xE0) {
                extra = 2;
                cp = c & 0x0F;
                least = 0x800;
            } else if ((c & 0xF8) == 0xF0) {
                extra = 3;
                cp = c & 0x07;
                least = 0x10000;
            } else {
                return std::nullopt;
            }
        }
        // The lead byte and its continuation bytes must all lie within the text, or the loop below
        // would read past its end.
        if (n - i <= extra) return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values beyond Unicode and
        // encoded surrogates.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        if (cp >= 0x10000) {
            // Makes a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
            // lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}

}  // namespace blanq::versioninfo
