#include "sys/U_LogText.h"

#include <cstdint>

namespace blanq {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The sign of a C0 control or DEL, from the block of control pictures, in UTF-8.
void AppendControlPicture(std::string& out, std::uint32_t codePoint) {
    const std::uint32_t picture = 0x2400 + codePoint;
    out += static_cast<char>(0xE0 | (picture >> 12));
    out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (picture & 0x3F));
}

void AppendCodePointName(std::string& out, std::uint32_t codePoint) {
    out += "<U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(codePoint >> shift) & 0xF];
    out += '>';
}

// The characters of three UTF-8 bytes (E2 80 xx and E2 81 xx) that are shown by their code.
bool IsHiddenFormatCharacter(std::uint32_t codePoint) {
    return codePoint == 0x200E || codePoint == 0x200F || (codePoint >= 0x2028 && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string EscapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20) {
            AppendControlPicture(out, byte);
            continue;
        }
        if (byte == 0x7F) {
            AppendControlPicture(out, 0x21);
            continue;
        }
        // U+0080 to U+009F: C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                AppendCodePointName(out, next);
                ++i;
                continue;
            }
        }
        if (byte == 0xE2 && i + 2 < text.size()) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            const auto third = static_cast<unsigned char>(text[i + 2]);
            if ((second == 0x80 || second == 0x81) && IsContinuation(third)) {
                const std::uint32_t codePoint = 0x2000 | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
                if (IsHiddenFormatCharacter(codePoint)) {
                    AppendCodePointName(out, codePoint);
                    i += 2;
                    continue;
                }
            }
        }
        out += static_cast<char>(byte);
    }
    return out;
}

}  // namespace blanq
