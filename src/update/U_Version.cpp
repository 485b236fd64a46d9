/*
 * Turns loosely written version text into four signed 32-bit numbers and compares the results.
 * SetText pads and splits the text and gives the fields to ParseInteger32, which chooses between
 * the hexadecimal and the decimal digit parser. A failed parse travels up as an empty optional and
 * ends in SetText, which stores 0. The packed halves, the validity and the comparisons are worked
 * out from the stored components on each call.
 */
#include "update/U_Version.h"

#include <array>

#include "update/U_VigilFct_Text.h"

namespace blanq {

namespace {

constexpr int kComponentCount = 4;
constexpr std::int32_t kLargestComponent = 65535;
constexpr std::string_view kMissingComponent = ".0";
constexpr char kDot = '.';

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digits after a hexadecimal mark, as a 32-bit pattern. Empty when there are none, when anything else follows
// or when the value needs more than 32 bits.
std::optional<std::uint32_t> ParseHexDigits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the value is below 2^32 before the next multiplication and
        // 64 bits cannot overflow, however long the text is.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Decimal digits up to the limit of the signed range for the sign in front of them.
std::optional<std::uint64_t> ParseDecimalDigits(std::string_view digits, std::uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!IsDecimalDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit) return std::nullopt;
    }
    return value;
}

// Reads the pattern as two's complement: 0xFFFFFFFF becomes -1.
std::int32_t Wrapped(std::uint32_t pattern) { return static_cast<std::int32_t>(pattern); }

}  // namespace

std::optional<std::int32_t> ParseInteger32(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::string_view rest = text.substr(at);
    std::optional<std::uint32_t> hex;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        hex = ParseHexDigits(rest.substr(1));
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hex = ParseHexDigits(rest.substr(2));
    else {
        // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
        const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
        const auto value = ParseDecimalDigits(rest, limit);
        if (!value) return std::nullopt;
        const auto pattern = static_cast<std::uint32_t>(*value);
        // Negating the unsigned pattern avoids signed overflow; 0x80000000 negates to itself and
        // wraps to the smallest integer.
        return Wrapped(negative ? 0u - pattern : pattern);
    }
    if (!hex) return std::nullopt;
    return Wrapped(negative ? 0u - *hex : *hex);
}

void TVigilVersion::SetText(std::string_view text) {
    std::string work(text);
    // Counted as fields of the dot, so a text that already has three or more dots keeps its form.
    while (CountFields(work, ".") < kComponentCount) work += kMissingComponent;

    // The fourth field is all that follows the third dot, further dots included.
    std::array<std::string_view, kComponentCount> fields;
    // The fields are views into work, so work must not change from here on.
    std::string_view rest = work;
    for (int i = 0; i < kComponentCount - 1; ++i) {
        const std::size_t dot = rest.find(kDot);
        fields[i] = rest.substr(0, dot);
        rest = rest.substr(dot + 1);
    }
    fields[kComponentCount - 1] = rest;

    std::array<std::int32_t, kComponentCount> values{};
    for (int i = 0; i < kComponentCount; ++i) {
        // Anything after the number spoils the field: "1.2.3.4.5" has the fourth field "4.5" and
        // reads as 1.2.3.0.
        const std::int32_t value = ParseInteger32(fields[i]).value_or(0);
        // A component that is too large is dropped to 0, not clamped: 70000 gives 0. Negative
        // values pass through.
        values[i] = value > kLargestComponent ? 0 : value;
    }
    Major = values[0];
    Minor = values[1];
    Release = values[2];
    Build = values[3];
}

std::uint32_t TVigilVersion::High() const {
    // Version 2.5 packs to 2 * 65536 + 5 = 131077.
    return static_cast<std::uint32_t>(Major) * 65536u + static_cast<std::uint32_t>(Minor);
}

std::uint32_t TVigilVersion::Low() const {
    return static_cast<std::uint32_t>(Release) * 65536u + static_cast<std::uint32_t>(Build);
}

std::string TVigilVersion::Text() const {
    return std::to_string(Major) + kDot + std::to_string(Minor) + kDot + std::to_string(Release) + kDot +
           std::to_string(Build);
}

std::string TVigilVersion::HighText() const { return std::to_string(High()); }

std::string TVigilVersion::LowText() const { return std::to_string(Low()); }

bool TVigilVersion::IsValid() const {
    // The sum wraps around in 32 bits, as the halves do.
    const std::uint32_t sum = static_cast<std::uint32_t>(Major) + static_cast<std::uint32_t>(Minor) +
                              static_cast<std::uint32_t>(Release) + static_cast<std::uint32_t>(Build);
    return Wrapped(sum) > 0;
}

bool TVigilVersion::IsNewerThan(const TVigilVersion& other) const {
    if (Major != other.Major) return Major > other.Major;
    if (Minor != other.Minor) return Minor > other.Minor;
    if (Release != other.Release) return Release > other.Release;
    return Build > other.Build;
}

bool TVigilVersion::IsNewerThanParts(std::uint32_t high, std::uint32_t low) const {
    // The halves compare unsigned, so a negative component ranks high here, while IsNewerThan
    // ranks it low.
    if (High() != high) return High() > high;
    return Low() > low;
}

}  // namespace blanq
