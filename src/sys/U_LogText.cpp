#include "sys/U_LogText.h"

#include <cstdint>

#include "platform/Utf16Text.h"

namespace blanq {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Unicode's format characters (category Cf), first and last of each range, as the toolkit's character data has them.
struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};
constexpr CodeRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// The sign of a C0 control or DEL, from the block of control pictures, in UTF-8.
void AppendControlPicture(std::string& out, std::uint32_t codePoint) {
    const std::uint32_t picture = 0x2400 + codePoint;
    out += static_cast<char>(0xE0 | (picture >> 12));
    out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (picture & 0x3F));
}

// "<U+XXXX>": at least four digits, as many as the code needs.
void AppendCodePointName(std::string& out, std::uint32_t codePoint) {
    out += "<U+";
    int shift = 12;
    while (shift < 28 && (codePoint >> (shift + 4)) != 0) shift += 4;
    for (; shift >= 0; shift -= 4) out += kHexDigits[(codePoint >> shift) & 0xF];
    out += '>';
}

void AppendByteName(std::string& out, unsigned char byte) {
    out += "<0x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
    out += '>';
}

bool IsFormatCharacter(std::uint32_t codePoint) {
    for (const CodeRange& range : kFormatCharacters) {
        if (codePoint < range.first) return false;
        if (codePoint <= range.last) return true;
    }
    return false;
}

// Characters of two bytes or more that are shown by their code: the C1 controls, the two separators, the format
// characters.
bool IsShownByCode(std::uint32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029 ||
           IsFormatCharacter(codePoint);
}

// The length of the valid UTF-8 sequence that starts at text[i] and its code point; 0 when none starts there.
std::size_t DecodeAt(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // Overlong forms, encoded surrogates and codes beyond Unicode are no UTF-8.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string EscapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            AppendControlPicture(out, byte == 0x7F ? 0x21 : byte);
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeAt(text, i, codePoint);
        if (length == 0) {
            // Only this byte is taken; what follows it is read afresh, so each byte of a broken form shows alone.
            AppendByteName(out, byte);
            ++i;
            continue;
        }
        if (IsShownByCode(codePoint))
            AppendCodePointName(out, codePoint);
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string EscapeForLog(std::u16string_view text) {
    std::string out;
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        out += EscapeForLog(platform::EncodeUtf8(text.substr(start, end - start), false));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        flush(i);
        // Each one alone: two of them could spell a character that the name does not hold.
        if (unit >= 0xDC80 && unit <= 0xDCFF)
            AppendByteName(out, static_cast<unsigned char>(unit - 0xDC00));
        else
            AppendCodePointName(out, unit);
        start = i + 1;
    }
    flush(text.size());
    return out;
}

}  // namespace blanq
