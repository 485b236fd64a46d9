// Fixture executables for the identification tests: small PE images (32 or 64 bit) whose version resource carries
// chosen strings and fixed versions, written into temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/PeImageBuilder.h"
#include "support/TempDir.h"
#include "versioninfo/VersionInfoWriter.h"

namespace blanq::test {

using Bytes = std::vector<std::uint8_t>;

struct FixtureFile {
    // Name and value of each string of the version resource (UTF-8), in order.
    std::vector<std::pair<std::string, std::string>> strings;
    versioninfo::FourPartVersion fileVersion{1, 0, 0, 0};
    versioninfo::FourPartVersion productVersion{1, 0, 0, 0};
    bool pe32Plus = false;
    bool withVersion = true;
};

inline std::u16string Utf16(const std::string& text) {
    const auto wide = versioninfo::Utf8ToUtf16(text);
    EXPECT_TRUE(wide.has_value()) << text;
    return wide.value_or(u"");
}

// English (United States), Unicode: the table most programs carry.
inline Bytes VersionBlockOf(const FixtureFile& file) {
    versioninfo::VersionInfoContent content;
    content.fileVersion = file.fileVersion;
    content.productVersion = file.productVersion;
    content.language = 0x0409;
    content.codePage = 0x04B0;
    for (const auto& [name, value] : file.strings) content.strings.emplace_back(Utf16(name), Utf16(value));
    const auto block = versioninfo::WriteVersionInfo(content);
    EXPECT_TRUE(block.has_value());
    return block.value_or(Bytes{});
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The ways an application descriptor's text is found on disk: without a byte-order mark, after the UTF-8 one, and
// as UTF-16LE after its own.
enum class TextFileEncoding { Plain, Utf8Marked, Utf16LeMarked };

inline std::string EncodedText(const std::string& utf8, TextFileEncoding encoding) {
    switch (encoding) {
        case TextFileEncoding::Plain: return utf8;
        case TextFileEncoding::Utf8Marked: return "\xEF\xBB\xBF" + utf8;
        case TextFileEncoding::Utf16LeMarked: break;
    }
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : Utf16(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

inline const char* EncodingName(TextFileEncoding encoding) {
    switch (encoding) {
        case TextFileEncoding::Plain: return "no byte-order mark";
        case TextFileEncoding::Utf8Marked: return "UTF-8 with its mark";
        case TextFileEncoding::Utf16LeMarked: return "UTF-16LE with its mark";
    }
    return "";
}

inline constexpr TextFileEncoding kTextFileEncodings[] = {TextFileEncoding::Plain, TextFileEncoding::Utf8Marked,
                                                          TextFileEncoding::Utf16LeMarked};

// The PE image of a fixture.
inline PeImage ImageOf(const FixtureFile& file) {
    PeImageOptions options;
    options.pe32Plus = file.pe32Plus;
    options.withVersion = file.withVersion;
    return BuildPeImage(VersionBlockOf(file), options);
}

// Writes the fixture's image to path, creating its folders; returns path.
inline std::string WriteExecutable(const std::string& path, const FixtureFile& file) {
    WriteBytes(path, ImageOf(file).bytes);
    return path;
}

}  // namespace blanq::test
