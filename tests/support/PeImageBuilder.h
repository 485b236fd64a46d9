// Builds small but well-formed Windows PE images in memory (PE32 and PE32+) whose resource section carries a given
// version block, and tells where each structure lies so that tests can damage it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace blanq::test {

struct PeImageOptions {
    bool pe32Plus = false;
    bool withResources = true;  // false: the image has no resource directory at all
    bool withVersion = true;    // false: resources, but no version resource among them
    bool withIcon = true;       // an icon resource beside the version, listed before it
};

// File offsets of the parts of a built image.
struct PeImage {
    std::vector<std::uint8_t> bytes;
    std::size_t ntHeaders = 0;  // the "PE\0\0" signature; the file header follows
    std::size_t optionalHeader = 0;
    std::size_t directoryCount = 0;     // NumberOfRvaAndSizes
    std::size_t resourceDirectory = 0;  // the RVA and size of the resource data directory
    std::size_t sectionTable = 0;
    std::size_t resourceSectionHeader = 0;  // the .rsrc entry of the section table
    std::uint32_t resourceRva = 0;
    std::size_t resourceTree = 0;      // the root (type) directory of the resource tree
    std::size_t versionTypeEntry = 0;  // the root directory's entry for the version type (16)
    std::size_t nameDirectory = 0;     // of the version resource
    std::size_t languageDirectory = 0;
    std::size_t dataEntry = 0;
    std::size_t block = 0;     // the version block itself
    std::size_t blockEnd = 0;  // a file cut anywhere before this offset has lost part of the block
};

inline constexpr std::size_t kPeDataEntrySize = 16;
inline constexpr std::size_t kPeDirectoryHeaderSize = 16;

PeImage BuildPeImage(std::span<const std::uint8_t> versionBlock, const PeImageOptions& options = {});

}  // namespace blanq::test
