// Writes the C++ source that carries a program's version resource in its ".versioninfo" section, where the version
// reader looks for it on platforms without PE resources.
//
//   mkversioninfo INPUT OUTPUT
//
// INPUT is UTF-8 text, one item per line:
//   file-version 0.15.0.17         fixed file version
//   product-version 1.0.0.0        fixed product version
//   translation 0804 03a8          language and code page (hexadecimal) of the string table
//   string Name=Value              one string of the table, in order; the value runs to the end of the line
// The texts come from a file rather than the command line so that any text reaches the resource unchanged.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "versioninfo/VersionInfoWriter.h"

namespace {

using blanq::versioninfo::VersionInfoContent;

bool ParseHex16(std::string_view text, std::uint16_t& out) {
    if (text.empty() || text.size() > 4) return false;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

// An error message, or empty when the line was taken.
std::string ParseLine(std::string_view line, VersionInfoContent& content) {
    const std::size_t space = line.find(' ');
    const std::string_view directive = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    if (directive == "file-version" || directive == "product-version") {
        const auto version = blanq::versioninfo::ParseFourPartVersion(rest);
        if (!version) return "not a version of up to four numbers: " + std::string(rest);
        (directive == "file-version" ? content.fileVersion : content.productVersion) = *version;
        return {};
    }
    if (directive == "translation") {
        const std::size_t gap = rest.find(' ');
        if (gap == std::string_view::npos || !ParseHex16(rest.substr(0, gap), content.language) ||
            !ParseHex16(rest.substr(gap + 1), content.codePage))
            return "translation needs a language and a code page in hexadecimal";
        return {};
    }
    if (directive == "string") {
        const std::size_t equals = rest.find('=');
        if (equals == 0 || equals == std::string_view::npos) return "string needs Name=Value";
        const auto name = blanq::versioninfo::Utf8ToUtf16(rest.substr(0, equals));
        const auto value = blanq::versioninfo::Utf8ToUtf16(rest.substr(equals + 1));
        if (!name || !value) return "not UTF-8 text";
        content.strings.emplace_back(*name, *value);
        return {};
    }
    return "unknown item: " + std::string(directive);
}

std::string Source(const std::vector<std::uint8_t>& block, const std::string& input) {
    std::ostringstream out;
    out << "// Written by mkversioninfo from " << input << ". Do not edit: the build writes it anew.\n"
        << "// The program's version resource, where the version reader finds it in the executable.\n\n"
        << "// \"retain\" keeps the section also when the linker drops unreferenced ones (--gc-sections).\n"
        << "#define BLANQ_VERSIONINFO_RETAIN\n"
        << "#if defined(__has_attribute)\n"
        << "#if __has_attribute(retain)\n"
        << "#undef BLANQ_VERSIONINFO_RETAIN\n"
        << "#define BLANQ_VERSIONINFO_RETAIN , retain\n"
        << "#endif\n"
        << "#endif\n\n"
        << "namespace {\n\n"
        << "__attribute__((section(\".versioninfo\"), used, aligned(4) BLANQ_VERSIONINFO_RETAIN))\n"
        << "const unsigned char kVersionInfo[" << block.size() << "] = {";
    for (std::size_t i = 0; i < block.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x,", block[i]);
        out << (i % 16 == 0 ? "\n    " : " ") << hex;
    }
    out << "\n};\n\n}  // namespace\n";
    return out.str();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: mkversioninfo INPUT OUTPUT\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "mkversioninfo: cannot read " << input << "\n";
        return 1;
    }

    VersionInfoContent content;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        if (const std::string error = ParseLine(line, content); !error.empty()) {
            std::cerr << input << ":" << number << ": " << error << "\n";
            return 1;
        }
    }
    const auto block = blanq::versioninfo::WriteVersionInfo(content);
    if (!block) {
        std::cerr << "mkversioninfo: the version resource is larger than 64 KiB\n";
        return 1;
    }

    // An unchanged source keeps its time stamp, so the program is not rebuilt for nothing.
    const std::string text = Source(*block, input);
    {
        std::ifstream old(output, std::ios::binary);
        std::ostringstream existing;
        existing << old.rdbuf();
        if (old && existing.str() == text) return 0;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "mkversioninfo: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
