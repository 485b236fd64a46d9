// Writes the version resource of a program (the VS_VERSIONINFO structure): the fixed file information, one string
// table for one language and code page, and the translation entry that names that table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace blanq::versioninfo {

// major, minor, release, build
using FourPartVersion = std::array<std::uint16_t, 4>;

// The flag and type values most programs carry.
inline constexpr std::uint32_t kFileFlagsMaskAll = 0x3F;  // every defined file flag is meaningful
inline constexpr std::uint32_t kFileOsNtWindows32 = 0x00040004;
inline constexpr std::uint32_t kFileTypeApplication = 1;

struct VersionInfoContent {
    FourPartVersion fileVersion{};
    FourPartVersion productVersion{};
    std::uint32_t fileFlagsMask = kFileFlagsMaskAll;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = kFileOsNtWindows32;
    std::uint32_t fileType = kFileTypeApplication;
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    // Name and value of each string, in the order they are written.
    std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// The block, little-endian and 32-bit aligned as the version functions expect it. Empty when it does not fit the
// 16-bit lengths of the structure (64 KiB).
std::optional<std::vector<std::uint8_t>> WriteVersionInfo(const VersionInfoContent& content);

// The name of the string table for a language and code page, e.g. "080403a8".
std::string StringTableName(std::uint16_t language, std::uint16_t codePage);

// "0.15.0.17" -> {0, 15, 0, 17}; missing parts are 0 ("1.2" -> 1.2.0.0). Empty for anything else than one to four
// dot-separated decimal numbers of at most 65535.
std::optional<FourPartVersion> ParseFourPartVersion(std::string_view text);

// Strict UTF-8 to UTF-16: empty for any invalid sequence, so that a damaged input text fails the build instead of
// landing in the resource as replacement characters.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace blanq::versioninfo
