// Writes the seed corpora of the fuzzers from the test fixture builders: a few small, well-formed inputs per
// harness from which the fuzzer starts. The output is committed; run again only when a builder or a harness's input
// format changes.
//
//   blanq-fuzz-seeds CORPUS_FOLDER
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/ElfImageBuilder.h"
#include "support/PeImageBuilder.h"
#include "versioninfo/VersionInfoWriter.h"

namespace fs = std::filesystem;
using blanq::versioninfo::VersionInfoContent;

namespace {

// Set once by main from its argument before the first Write; each seed's path is built beneath it.
fs::path gRoot;

// Puts one seed at gRoot/harness/name. The harness argument has to match a harness name exactly,
// because the replay program looks for inputs in a folder of that name. A folder that already
// exists is accepted and an existing seed is replaced whole, but a seed that is renamed here
// leaves its old file behind.
void Write(std::string_view harness, std::string_view name, std::span<const std::uint8_t> bytes) {
    const fs::path folder = gRoot / harness;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The size comes from the view, not from a terminating zero, so a text with zero bytes inside,
// such as the utf16le seed, is written in full.
void WriteText(std::string_view harness, std::string_view name, std::string_view text) {
    Write(harness, name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::vector<std::uint8_t> Block(std::u16string company, std::u16string product, std::uint16_t language,
                                std::uint16_t codePage) {
    VersionInfoContent content;
    content.fileVersion = {1, 2, 3, 4};
    content.productVersion = {1, 2, 0, 0};
    content.language = language;
    content.codePage = codePage;
    content.strings = {{u"CompanyName", std::move(company)},
                       {u"FileDescription", u"Sample editor"},
                       {u"FileVersion", u"1, 2, 3, 4"},
                       {u"InternalName", u"sample"},
                       {u"LegalCopyright", u"Copyright (C) 2024 Sample Software Inc. All rights reserved."},
                       {u"OriginalFilename", u"sample.exe"},
                       {u"ProductName", std::move(product)},
                       {u"ProductVersion", u"1.2"}};
    return *blanq::versioninfo::WriteVersionInfo(content);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    gRoot = argv[1];
    using namespace blanq::test;

    // The two blocks differ in language, code page and script, so the images built from them carry
    // both plain ASCII and non-ASCII names.
    const std::vector<std::uint8_t> english = Block(u"Sample Software Inc.", u"Sample Editor", 0x0409, 0x04b0);
    const std::vector<std::uint8_t> chinese = Block(u"VO 软件", u"Blanq", 0x0804, 0x03a8);
    Write("version_block", "english", english);
    Write("version_block", "chinese", chinese);

    PeImageOptions pe64;
    pe64.pe32Plus = true;
    PeImageOptions noVersion;
    noVersion.withVersion = false;
    // Both images are kept because they are written twice, once for each harness that takes a
    // whole PE file.
    const auto pe32Image = BuildPeImage(english).bytes;
    const auto pe64Image = BuildPeImage(chinese, pe64).bytes;
    Write("version_resource", "pe32", pe32Image);
    Write("version_resource", "pe32plus", pe64Image);
    Write("version_resource", "pe-without-version", BuildPeImage(english, noVersion).bytes);
    ElfImageOptions elf32;
    elf32.wide = false;
    ElfImageOptions elfBig;
    elfBig.bigEndian = true;
    Write("version_resource", "elf64", BuildElfImage(english).bytes);
    Write("version_resource", "elf32", BuildElfImage(chinese, elf32).bytes);
    Write("version_resource", "elf64-big-endian", BuildElfImage(english, elfBig).bytes);

    Write("pe_image_kind", "pe32", pe32Image);
    Write("pe_image_kind", "pe32plus", pe64Image);

    for (const char* name :
         {"prefix32/system.reg", "prefix64/system.reg", "prefix64/user.reg", "codecs64/system.reg"}) {
        std::ifstream in(fs::path(BLANQ_FIXTURE_DIR) / "wine" / name, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string seed = name;
        // The name must become a single path component: "prefix64/system.reg" turns into
        // "prefix64-system.reg". With the slash left in, the file would belong in a subfolder that
        // Write does not create and the replay does not search. Keeping the prefix also stops the
        // three system.reg files from overwriting one another.
        for (char& c : seed)
            if (c == '/') c = '-';
        WriteText("wine_registry", seed, text);
    }

    WriteText("version_text", "dotted", "1.2.3.4");
    WriteText("version_text", "commas", "10, 0, 19041, 1");
    WriteText("version_text", "words", "Version 3.0 beta (build $1F)");
    // 0x7FFFFFFF and -2147483648 are the two ends of the signed 32-bit range, where a number
    // parser is most likely to overflow.
    WriteText("version_text", "hex", "0x7FFFFFFF.-2147483648.x10.4");

    WriteText("url_encode", "ascii", "Sample Editor 1.2_x-y.z~");
    WriteText("url_encode", "utf8", "VO 软件");

    WriteText("company_name", "inc", "Copyright (C) 2024 Sample Software Inc. All rights reserved.");
    WriteText("company_name", "plain", "Microsoft Corporation");
    WriteText("company_name", "chinese", "VO 软件");

    // One field per line, with empty lines holding the places of absent fields. The first seed
    // fills nine lines, the second only the first and the ninth, and the third leaves the first
    // and fifth empty and stops after the eighth.
    WriteText("product_name", "full",
              "Sample editor\nSample Software Inc.\n1, 2, 3, 4\nsample\nCopyright (C) 2024 Sample Software Inc.\n"
              "sample.exe\nSample Editor (64-bit) 1.2\n1.2\nsample.exe");
    WriteText("product_name", "description-only", "Media Player Classic - Home Cinema\n\n\n\n\n\n\n\nmpc-hc64.exe");
    WriteText("product_name", "internal", "\nMozilla Corporation\n115.0\nfirefox\n\nfirefox.exe\nFirefox\n115.0");

    WriteText("ini_value", "simple", "Setup\nVersion\n[Setup]\nName=Sample\nVersion = \"1.2.3\"\n");
    // The first two lines stand ahead of the INI text. Here they differ in case from the [General]
    // and VERSION that follow, and the section turns up a second time, empty.
    WriteText("ini_value", "crlf", "general\nversion\r\n; comment\r\n[General]\r\nVERSION=4.5\r\n[general]\r\n");

    // Holds all three line endings, CRLF, LF and a lone CR, and a last line without one.
    WriteText("text_file", "lines", "Sample 1.2.3\r\nsecond line\nthird\rfourth");
    WriteText("text_file", "utf8-mark", "\xEF\xBB\xBFVersion 2.0\n");
    // The length is given because a plain literal would end at its first zero byte. The 22 bytes
    // are the two-byte mark and ten UTF-16 units; the last byte is the literal's own terminator,
    // which serves as the high half of "x". The literal is split before "1" and "2" because "\01"
    // would be read as one octal escape.
    WriteText("text_file", "utf16le",
              std::string_view("\xFF\xFEV\0e\0r\0 \0"
                               "1\0.\0"
                               "2\0\r\0\n\0x",
                               22));

    // The first byte sets the size of the pieces the reply arrives in.
    WriteText("http_reply", "length",
              "\x03HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\n0.15.0.18");
    WriteText("http_reply", "chunked",
              "\x05HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\n0.15\r\n5\r\n.0.18\r\n0\r\n"
              "X-Sum: 1\r\n\r\n");
    // Bare LF line ends and no length: the body runs to the end of the input.
    WriteText("http_reply", "until-close", "\x02HTTP/1.0 200 OK\nServer: sample\n\n0.15.0.18\n");
    WriteText("http_reply", "interim-then-redirect",
              "\x07\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:8443/v?a=1\r\n"
              "Content-Length: 0\r\n\r\n");
    // A 204 reply has no body whatever its length field says, and no bytes follow here; a parser
    // that believed the 5 would wait for data that never comes.
    WriteText("http_reply", "no-content", "\x01HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n");
    return 0;
}
