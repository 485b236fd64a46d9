// The version resource of an executable (the VS_VERSIONINFO structure): finding it in a PE image or in an ELF
// executable, and querying it the way the Windows version functions do.
//
// These are other people's files: every offset and length read from them is checked against the data that is really
// there. A damaged or hostile file answers "no version information" and never makes the reader run past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace blanq {

// A real version block cannot be larger than 64 KiB (its length is a 16-bit word); a resource that claims more than
// this is refused without being read.
inline constexpr std::size_t kMaxVersionResourceSize = 2 * 1024 * 1024;

// The section of an ELF executable that carries its version block.
inline constexpr std::string_view kVersionInfoSectionName = ".versioninfo";

// The raw version block of the file at path, read through the file's headers (the file is never read whole).
// Empty when the file cannot be read, is neither a PE image nor an ELF executable, or carries no usable version
// resource.
std::optional<std::vector<std::uint8_t>> ReadVersionResource(const std::string& path);

// The same for an image held in memory.
std::optional<std::vector<std::uint8_t>> FindVersionResource(std::span<const std::uint8_t> image);

// One value of a version block. Text values are UTF-16 (little-endian) without their terminating 0.
struct VersionValue {
    std::span<const std::uint8_t> bytes;
    bool isText = false;
};

// The value at subBlock, as QueryVersionValue gives it: "\" is the root value (the fixed file information),
// "\VarFileInfo\Translation" the translation array, "\StringFileInfo\080403a8\ProductName" one string.
// Names compare without regard to ASCII case. Empty when the path names nothing.
std::optional<VersionValue> QueryVersionValue(std::span<const std::uint8_t> block, std::string_view subBlock);

// The fixed file information at the root of a version block.
struct FixedFileInfo {
    std::uint32_t dwSignature = 0;
    std::uint32_t dwStrucVersion = 0;
    std::uint32_t dwFileVersionMS = 0;
    std::uint32_t dwFileVersionLS = 0;
    std::uint32_t dwProductVersionMS = 0;
    std::uint32_t dwProductVersionLS = 0;
    std::uint32_t dwFileFlagsMask = 0;
    std::uint32_t dwFileFlags = 0;
    std::uint32_t dwFileOS = 0;
    std::uint32_t dwFileType = 0;
    std::uint32_t dwFileSubtype = 0;
    std::uint32_t dwFileDateMS = 0;
    std::uint32_t dwFileDateLS = 0;
};

inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;
inline constexpr std::size_t kFixedFileInfoSize = 52;

// Empty when the root value is shorter than the structure or does not carry its signature.
std::optional<FixedFileInfo> QueryFixedFileInfo(std::span<const std::uint8_t> block);

// The entries of "\VarFileInfo\Translation": language in the low 16 bits, code page in the high 16 bits.
std::vector<std::uint32_t> QueryTranslations(std::span<const std::uint8_t> block);

// A string value, e.g. of "\StringFileInfo\080403a8\CompanyName", up to its terminating 0 within its node, whatever
// length and type the node states (resource compilers differ in both).
std::optional<std::u16string> QueryStringValue(std::span<const std::uint8_t> block, std::string_view subBlock);

}  // namespace blanq
