// A four-part version number a.b.c.d read from loosely formed texts: version resources, folder names, first lines of
// change logs and the update service's reply. Reading never fails; what cannot be read becomes 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace blanq {

class TVigilVersion {
public:
    TVigilVersion() = default;
    explicit TVigilVersion(std::string_view text) { SetText(text); }

    // Overwrites all four components from text.
    void SetText(std::string_view text);

    // The halves as a version resource packs them: Major * 65536 + Minor and Release * 65536 + Build, wrapping
    // around in 32 bits.
    std::uint32_t High() const;
    std::uint32_t Low() const;
    // "%d.%d.%d.%d"
    std::string Text() const;
    // The halves as unsigned decimal numbers.
    std::string HighText() const;
    std::string LowText() const;
    // True when the components add up to more than 0.
    bool IsValid() const;
    // Strictly greater, component by component.
    bool IsNewerThan(const TVigilVersion& other) const;
    // Strictly greater than the version of the two halves.
    bool IsNewerThanParts(std::uint32_t high, std::uint32_t low) const;

    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Release = 0;
    std::int32_t Build = 0;
};

// The signed 32-bit integer of a text, as the version components are read: optional leading spaces, an optional
// sign, then decimal digits or a hexadecimal number after "$", "x" or "0x" (taken as a 32-bit pattern), and nothing
// else. Empty when the text is not such a number or does not fit.
std::optional<std::int32_t> ParseInteger32(std::string_view text);

}  // namespace blanq
