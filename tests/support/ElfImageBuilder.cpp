/*
 * Builds a small ELF file in memory, 32 or 64 bit and in either byte order, with a code section,
 * the caller's version block if wanted, and the section names. The contents follow the file header
 * and the section table comes last, so the offsets are known when the table is written. The
 * returned image also records where the block and the table lie.
 */
#include "support/ElfImageBuilder.h"

#include <string>
#include <string_view>

#include "support/ImageBytes.h"

namespace blanq::test {

namespace {

constexpr std::uint32_t kShtProgbits = 1;
constexpr std::uint32_t kShtStrtab = 3;
constexpr std::uint64_t kShfAlloc = 2;
constexpr std::uint64_t kShfExecInstr = 4;

struct SectionSpec {
    std::string_view name;
    std::uint32_t type;
    std::uint64_t flags;
    std::vector<std::uint8_t> data;
};

}  // namespace

ElfLayout ElfLayoutOf(bool wide) {
    // The first four values are offsets in the file header, the next five offsets within one
    // section header, and the last is the width of an address.
    if (wide) return {0x28, 0x3A, 0x3C, 0x3E, 0, 4, 24, 32, 40, 8};
    return {0x20, 0x2E, 0x30, 0x32, 0, 4, 16, 20, 24, 4};
}

ElfImage BuildElfImage(std::span<const std::uint8_t> versionBlock, const ElfImageOptions& options) {
    ElfImage image;
    image.wide = options.wide;
    image.bigEndian = options.bigEndian;
    std::vector<std::uint8_t>& b = image.bytes;
    const bool be = options.bigEndian;
    const ElfLayout layout = ElfLayoutOf(options.wide);
    const std::size_t headerSize = options.wide ? 64 : 52;
    image.sectionHeaderSize = options.wide ? 64 : 40;

    std::vector<SectionSpec> sections;
    // ELF reserves section 0 as an empty entry; its header stays all zero below.
    sections.push_back({"", 0, 0, {}});
    sections.push_back({".text", kShtProgbits, kShfAlloc | kShfExecInstr, {0xC3, 0, 0, 0}});
    if (options.withVersion) {
        image.versionSection = sections.size();
        sections.push_back({".versioninfo", kShtProgbits, kShfAlloc, {versionBlock.begin(), versionBlock.end()}});
    }
    image.namesSection = sections.size();
    sections.push_back({".shstrtab", kShtStrtab, 0, {}});
    // The leading NUL makes offset 0 the empty name. With a version section, .text lies at 1,
    // .versioninfo at 7 and .shstrtab at 20.
    std::string names(1, '\0');
    std::vector<std::size_t> nameOffsets;
    for (const SectionSpec& s : sections) {
        nameOffsets.push_back(s.name.empty() ? 0 : names.size());
        if (!s.name.empty()) names.append(s.name).push_back('\0');
    }
    // Filled only now, because the table also holds its own name.
    sections.back().data.assign(names.begin(), names.end());

    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7F escape.
    PutBytes(b, 0,
             "\x7F"
             "ELF");
    PutInt(b, 4, options.wide ? 2 : 1, 1);
    PutInt(b, 5, be ? 2 : 1, 1);
    PutInt(b, 6, 1, 1);                                      // EV_CURRENT
    PutInt(b, 16, 2, 2, be);                                 // ET_EXEC
    PutInt(b, 18, be ? 8 : (options.wide ? 62 : 3), 2, be);  // MIPS, x86-64 or i386
    PutInt(b, 20, 1, 4, be);
    b.resize(headerSize);
    PutInt(b, options.wide ? 0x34 : 0x28, headerSize, 2, be);  // e_ehsize

    std::vector<std::size_t> offsets(sections.size(), 0);
    for (std::size_t i = 1; i < sections.size(); ++i) {
        PadTo(b, 4);
        offsets[i] = b.size();
        b.insert(b.end(), sections[i].data.begin(), sections[i].data.end());
    }
    if (options.withVersion) image.block = offsets[image.versionSection];

    PadTo(b, 8);
    image.sectionTable = b.size();
    PutInt(b, layout.shoff, image.sectionTable, layout.addressWidth, be);
    PutInt(b, layout.shentsize, image.sectionHeaderSize, 2, be);
    PutInt(b, layout.shnum, sections.size(), 2, be);
    PutInt(b, layout.shstrndx, image.namesSection, 2, be);
    const std::size_t w = layout.addressWidth;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t h = image.sectionTable + i * image.sectionHeaderSize;
        // The new bytes are zero, so fields not set below, such as the address, stay 0.
        b.resize(h + image.sectionHeaderSize);
        if (i == 0) continue;
        PutInt(b, h + layout.name, nameOffsets[i], 4, be);
        PutInt(b, h + layout.type, sections[i].type, 4, be);
        // Name and type take 4 bytes each, so the flags start at 8 in both widths.
        PutInt(b, h + 8, sections[i].flags, w, be);
        PutInt(b, h + layout.offset, offsets[i], w, be);
        PutInt(b, h + layout.size, sections[i].data.size(), w, be);
        PutInt(b, h + (options.wide ? 48 : 32), sections[i].type == kShtStrtab ? 1 : 4, w, be);  // alignment
    }
    return image;
}

}  // namespace blanq::test
