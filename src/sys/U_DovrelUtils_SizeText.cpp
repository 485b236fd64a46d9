// The size text of the file list.
#include "sys/U_DovrelUtils_SizeText.h"

#include <charconv>
#include <cstdio>

namespace blanq {
namespace {

constexpr const char* kSizeUnits[] = {"b.", "Kb.", "Mb.", "Gb.", "Tb."};
constexpr int kLastUnit = 4;

}  // namespace

std::string FormatSizeText(std::int64_t size) {
    char text[64];
    if (size < 1024) {
        // A negative count cannot come from the file system; it reads as nothing.
        const unsigned long long bytes = size < 0 ? 0ULL : static_cast<unsigned long long>(size);
        std::snprintf(text, sizeof text, "%-4llu %s", bytes, kSizeUnits[0]);
        return text;
    }
    double v = static_cast<double>(size) / 1024.0;
    int unit = 1;
    while (unit != kLastUnit && v >= 1024.0) {
        v /= 1024.0;
        ++unit;
    }
    if (v >= 1000.0) {
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(v), kSizeUnits[unit]);
        return text;
    }
    if (v >= 999.5) {
        // Three significant digits round this up to 1000, which is written out rather than in exponent form.
        return std::string("1000 ") + kSizeUnits[unit];
    }
    // Three significant digits, trailing zeros dropped, always with "." whatever the user's locale says.
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 3);
    return std::string(text, result.ptr) + " " + kSizeUnits[unit];
}

}  // namespace blanq
