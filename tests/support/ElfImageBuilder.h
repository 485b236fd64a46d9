// Builds small ELF files in memory (32 or 64 bit, either byte order) that may carry a version block in their
// ".versioninfo" section, and tells where each structure lies so that tests can damage it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace blanq::test {

struct ElfImageOptions {
    bool wide = true;  // ELFCLASS64, else ELFCLASS32
    bool bigEndian = false;
    bool withVersion = true;  // false: no ".versioninfo" section
};

struct ElfImage {
    std::vector<std::uint8_t> bytes;
    bool wide = true;
    bool bigEndian = false;
    std::size_t sectionTable = 0;  // e_shoff; the table is the last thing in the file
    std::size_t sectionHeaderSize = 0;
    std::size_t namesSection = 0;    // index of the section-name table
    std::size_t versionSection = 0;  // index of ".versioninfo" (0 when absent)
    std::size_t block = 0;           // file offset of the version block
};

// Field offsets within the ELF header and a section header, for the image's class.
struct ElfLayout {
    std::size_t shoff, shentsize, shnum, shstrndx;             // ELF header
    std::size_t name, type, offset, size, link, addressWidth;  // section header
};
ElfLayout ElfLayoutOf(bool wide);

ElfImage BuildElfImage(std::span<const std::uint8_t> versionBlock, const ElfImageOptions& options = {});

}  // namespace blanq::test
