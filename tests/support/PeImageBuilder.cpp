#include "support/PeImageBuilder.h"

#include <string_view>

#include "support/ImageBytes.h"

namespace blanq::test {

namespace {

// RVAs of sections are multiples of this, their file offsets multiples of the next; the fixed
// places below follow from both, so change them together.
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::size_t kNtOffset = 0x80;
constexpr std::uint32_t kTextRva = 0x1000;
constexpr std::uint32_t kResourceRva = 0x2000;
constexpr std::size_t kTextRaw = 0x200;
constexpr std::size_t kResourceRaw = 0x400;
constexpr std::uint16_t kLanguage = 0x0804;

// Rounds up by integer division: 700 bytes at alignment 0x200 give 1211 / 512 = 2 units, so 1024.
// An exact multiple stays as it is.
std::uint32_t AlignUp(std::size_t value, std::uint32_t alignment) {
    return static_cast<std::uint32_t>((value + alignment - 1) / alignment * alignment);
}

// One resource as the three-level tree holds it: type, name, language.
struct Resource {
    std::uint32_t type;
    // A view only: the bytes must last until they are copied into the image, as the caller's block
    // and the static icon do.
    std::span<const std::uint8_t> data;
};

}  // namespace

PeImage BuildPeImage(std::span<const std::uint8_t> versionBlock, const PeImageOptions& options) {
    PeImage image;
    std::vector<std::uint8_t>& b = image.bytes;

    // DOS header and stub.
    PutBytes(b, 0, "MZ");
    PutInt(b, 0x3C, kNtOffset, 4);
    PutBytes(b, 0x40, "This program cannot be run in DOS mode.\r\n$");

    // NT headers.
    const bool wide = options.pe32Plus;
    const std::size_t optionalSize = wide ? 240 : 224;
    const std::uint16_t sectionCount = options.withResources ? 2 : 1;
    image.ntHeaders = kNtOffset;
    PutBytes(b, kNtOffset, std::string_view("PE\0\0", 4));
    PutInt(b, kNtOffset + 4, wide ? 0x8664 : 0x014C, 2);  // machine: x86-64 or i386
    PutInt(b, kNtOffset + 6, sectionCount, 2);
    PutInt(b, kNtOffset + 20, optionalSize, 2);
    PutInt(b, kNtOffset + 22, wide ? 0x0022 : 0x0102, 2);  // executable, large-address aware / 32-bit

    const std::size_t opt = kNtOffset + 24;
    image.optionalHeader = opt;
    PutInt(b, opt, wide ? 0x20B : 0x10B, 2);
    PutInt(b, opt + 4, kFileAlignment, 4);  // size of code
    PutInt(b, opt + 16, kTextRva, 4);       // entry point
    PutInt(b, opt + 20, kTextRva, 4);       // base of code
    if (wide) {
        PutInt(b, opt + 24, 0x140000000ull, 8);
    } else {
        PutInt(b, opt + 28, 0x400000, 4);
    }
    PutInt(b, opt + 32, kSectionAlignment, 4);
    PutInt(b, opt + 36, kFileAlignment, 4);
    PutInt(b, opt + 40, 6, 2);               // operating system version 6.0
    PutInt(b, opt + 48, 6, 2);               // subsystem version 6.0
    PutInt(b, opt + 60, kFileAlignment, 4);  // size of headers
    PutInt(b, opt + 68, 2, 2);               // Windows GUI
    const std::size_t directories = opt + (wide ? 112 : 96);
    image.directoryCount = directories - 4;
    PutInt(b, image.directoryCount, 16, 4);
    image.resourceDirectory = directories + 2 * 8;

    const std::size_t sections = opt + optionalSize;
    image.sectionTable = sections;
    PutBytes(b, sections, ".text");
    PutInt(b, sections + 8, 0x10, 4);  // virtual size
    PutInt(b, sections + 12, kTextRva, 4);
    PutInt(b, sections + 16, kFileAlignment, 4);  // raw size
    PutInt(b, sections + 20, kTextRaw, 4);
    PutInt(b, sections + 36, 0x60000020, 4);  // code, execute, read
    b.resize(kTextRaw);
    PutInt(b, kTextRaw, 0xC3, 1);  // ret
    b.resize(kTextRaw + kFileAlignment);

    std::uint32_t imageEnd = kTextRva + kSectionAlignment;
    if (options.withResources) {
        static constexpr std::uint8_t kIcon[40] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0};
        std::vector<Resource> resources;
        if (options.withIcon) resources.push_back({3, kIcon});
        if (options.withVersion) resources.push_back({16, versionBlock});

        // Root directory, then per resource its name and language directories and its data entry, then the data.
        const std::size_t tree = kResourceRaw;
        image.resourceTree = tree;
        const std::size_t rootSize = kPeDirectoryHeaderSize + 8 * resources.size();
        const std::size_t perResource = 2 * (kPeDirectoryHeaderSize + 8) + kPeDataEntrySize;
        std::size_t data = tree + rootSize + perResource * resources.size();
        PutInt(b, tree + 14, resources.size(), 2);  // id entries
        for (std::size_t i = 0; i < resources.size(); ++i) {
            const std::size_t names = tree + rootSize + perResource * i;
            const std::size_t languages = names + kPeDirectoryHeaderSize + 8;
            const std::size_t entry = languages + kPeDirectoryHeaderSize + 8;
            const std::size_t rootEntry = tree + kPeDirectoryHeaderSize + 8 * i;
            PutInt(b, rootEntry, resources[i].type, 4);
            PutInt(b, rootEntry + 4, 0x80000000u | (names - tree), 4);
            PutInt(b, names + 14, 1, 2);
            PutInt(b, names + 16, 1, 4);  // resource id 1
            PutInt(b, names + 20, 0x80000000u | (languages - tree), 4);
            PutInt(b, languages + 14, 1, 2);
            PutInt(b, languages + 16, kLanguage, 4);
            PutInt(b, languages + 20, entry - tree, 4);

            data = (data + 7) / 8 * 8;
            PutInt(b, entry, kResourceRva + (data - tree), 4);
            PutInt(b, entry + 4, resources[i].data.size(), 4);
            PutInt(b, entry + 8, 0, 4);  // code page
            b.resize(data);
            b.insert(b.end(), resources[i].data.begin(), resources[i].data.end());
            if (resources[i].type == 16) {
                image.versionTypeEntry = rootEntry;
                image.nameDirectory = names;
                image.languageDirectory = languages;
                image.dataEntry = entry;
                image.block = data;
                image.blockEnd = data + resources[i].data.size();
            }
            data += resources[i].data.size();
        }
        const std::size_t treeSize = data - tree;
        b.resize(tree + AlignUp(treeSize, kFileAlignment));

        const std::size_t rsrc = sections + 40;
        image.resourceSectionHeader = rsrc;
        image.resourceRva = kResourceRva;
        PutBytes(b, rsrc, ".rsrc");
        PutInt(b, rsrc + 8, treeSize, 4);
        PutInt(b, rsrc + 12, kResourceRva, 4);
        PutInt(b, rsrc + 16, AlignUp(treeSize, kFileAlignment), 4);
        PutInt(b, rsrc + 20, tree, 4);
        PutInt(b, rsrc + 36, 0x40000040, 4);  // initialised data, read
        PutInt(b, image.resourceDirectory, kResourceRva, 4);
        PutInt(b, image.resourceDirectory + 4, treeSize, 4);
        imageEnd = kResourceRva + AlignUp(treeSize, kSectionAlignment);
    }
    PutInt(b, opt + 56, imageEnd, 4);  // size of image
    return image;
}

}  // namespace blanq::test
