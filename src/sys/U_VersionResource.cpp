#include "sys/U_VersionResource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/FileSystem.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {

namespace {

// ---- where the bytes come from ----

// Random access to an image, either in memory or in a file. Read succeeds only when every byte asked for exists,
// so no caller can be handed a short buffer.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Read calls this after its range test and with n above 0, so an implementation need not test
    // the range again.
    virtual bool ReadExact(std::uint64_t offset, void* out, std::size_t n) const = 0;

    bool Read(std::uint64_t offset, void* out, std::size_t n) const {
        const std::uint64_t size = Size();
        // Compared by subtraction because offset + n could wrap around. With a size of 100, offset
        // 90 and n 20, the rest is 10 and the read fails.
        if (offset > size || n > size - offset) return false;
        return n == 0 || ReadExact(offset, out, n);
    }

    std::optional<std::vector<std::uint8_t>> ReadBytes(std::uint64_t offset, std::uint64_t n) const {
        // The limit comes before the allocation, so a huge size field in a damaged image cannot
        // ask for that much memory.
        if (n > kMaxVersionResourceSize) return std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
        if (!Read(offset, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    }
};

// Holds a view, not a copy: the image must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> image) : image_(image) {}
    std::uint64_t Size() const override { return image_.size(); }
    bool ReadExact(std::uint64_t offset, void* out, std::size_t n) const override {
        std::memcpy(out, image_.data() + offset, n);
        return true;
    }

private:
    std::span<const std::uint8_t> image_;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(const platform::ReadableFile& file) : file_(file) {}
    std::uint64_t Size() const override { return file_.Size(); }
    bool ReadExact(std::uint64_t offset, void* out, std::size_t n) const override {
        return file_.ReadAt(offset, out, n).value_or(0) == n;
    }

private:
    const platform::ReadableFile& file_;
};

// ---- byte order ----

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Put together byte by byte, so p needs no alignment and the host's byte order does not matter.
// The casts come before the shifts because p[3] << 24 in a signed int could reach the sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
std::uint64_t Be64(const std::uint8_t* p) {
    return (static_cast<std::uint64_t>(Be32(p)) << 32) | static_cast<std::uint64_t>(Be32(p + 4));
}

// Empty instead of a wrapped sum, which could pass a later range test as a small offset.
std::optional<std::uint64_t> CheckedAdd(std::uint64_t a, std::uint64_t b) {
    if (a > std::numeric_limits<std::uint64_t>::max() - b) return std::nullopt;
    return a + b;
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
constexpr std::size_t AlignUp4(std::size_t offset) { return (offset + 3) & ~static_cast<std::size_t>(3); }

// ---- the nodes of a version block ----

// Every node: wLength, wValueLength, wType, a 0-terminated UTF-16 key, padding to 32 bits, the value, padding,
// the children. Offsets are relative to the start of the block, which is where the alignment counts from.
struct Node {
    std::size_t start = 0;
    std::size_t end = 0;            // start + wLength, never past the enclosing node
    std::size_t nextSibling = 0;    // where the following node of the same level would begin
    std::uint16_t valueLength = 0;  // as stored: words for text, bytes for binary data (in principle)
    bool isText = false;
    std::size_t keyStart = 0;
    std::size_t keyEnd = 0;  // the terminating 0 of the key
    std::size_t valueStart = 0;
    std::size_t childrenStart = 0;
};

// The three 16-bit words wLength, wValueLength and wType.
constexpr std::size_t kNodeHeaderSize = 6;

// Reads the node at start and works out where its parts lie. The limit is the end of the enclosing
// node, or of the block for the root, and must not exceed the block's size. Empty when the header
// does not fit, the length is too small or the key does not end inside the node.
std::optional<Node> ParseNode(std::span<const std::uint8_t> block, std::size_t start, std::size_t limit) {
    if (start > limit || limit - start < kNodeHeaderSize) return std::nullopt;
    const std::uint8_t* p = block.data() + start;
    const std::size_t length = Le16(p);
    // A length of 0 would make nextSibling equal to an aligned start, and a walk over the siblings
    // would never advance.
    if (length < kNodeHeaderSize) return std::nullopt;

    Node node;
    node.start = start;
    // A node that claims more than its parent holds is cut at limit, while nextSibling uses the
    // stored length and may then lie past the parent, which ends the walk in FindChild.
    node.end = start + std::min(length, limit - start);
    node.nextSibling = AlignUp4(start + length);
    node.valueLength = Le16(p + 2);
    node.isText = Le16(p + 4) == 1;
    node.keyStart = start + kNodeHeaderSize;

    std::size_t pos = node.keyStart;
    while (pos + 2 <= node.end && Le16(block.data() + pos) != 0) pos += 2;
    if (pos + 2 > node.end) return std::nullopt;  // a key without its terminator is no node
    node.keyEnd = pos;
    node.valueStart = AlignUp4(pos + 2);
    // Example for a text node at 0 with the key "ab" and a valueLength of 3: the key runs from 6
    // to 10, its terminator ends at 12, the value starts at 12 and takes 6 bytes, and 18 is
    // rounded up to 20 for the children.
    const std::size_t valueBytes = node.isText ? std::size_t{node.valueLength} * 2 : node.valueLength;
    node.childrenStart = AlignUp4(node.valueStart + valueBytes);
    return node;
}

bool KeyEquals(std::span<const std::uint8_t> block, const Node& node, std::u16string_view name) {
    // The equal length also keeps the loop below inside the key. Only ASCII letters are compared
    // without regard to case.
    if ((node.keyEnd - node.keyStart) / 2 != name.size()) return false;
    const auto fold = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = static_cast<char16_t>(Le16(block.data() + node.keyStart + 2 * i));
        if (fold(unit) != fold(name[i])) return false;
    }
    return true;
}

std::optional<Node> FindChild(std::span<const std::uint8_t> block, const Node& parent, std::u16string_view name) {
    // Each step moves forward by at least one node header, so a damaged level ends instead of looping.
    for (std::size_t pos = parent.childrenStart; pos < parent.end;) {
        const auto child = ParseNode(block, pos, parent.end);
        // Without a readable length the next sibling cannot be found, so the search ends here even
        // if a later node would match.
        if (!child) return std::nullopt;
        // The first of several children with the same key wins.
        if (KeyEquals(block, *child, name)) return child;
        pos = child->nextSibling;
    }
    return std::nullopt;
}

std::optional<VersionValue> ValueOf(std::span<const std::uint8_t> block, const Node& node, bool asText) {
    // A length of 0 is an empty value, not a missing one. The minimum is needed because rounding
    // can put valueStart past the end of the node, and subspan requires an offset within the
    // block.
    if (node.valueLength == 0) return VersionValue{block.subspan(std::min(node.valueStart, node.end), 0), node.isText};
    if (node.valueStart > node.end) return std::nullopt;
    if (asText) {
        // Some resource compilers count a text value in bytes, not in words, so the stored length cannot be
        // trusted; the text runs to its terminating 0 within the node.
        std::size_t pos = node.valueStart;
        while (pos + 2 <= node.end && Le16(block.data() + pos) != 0) pos += 2;
        // The terminating 0 is left out; a text without one ends with the node.
        return VersionValue{block.subspan(node.valueStart, pos - node.valueStart), node.isText};
    }
    // A binary value has no terminator to go by, so it must fit whole or it is refused.
    if (node.valueLength > node.end - node.valueStart) return std::nullopt;
    return VersionValue{block.subspan(node.valueStart, node.valueLength), node.isText};
}

// The node at subBlock. As the system does, the path is split at backslashes and empty parts ("\" alone, doubled
// or trailing backslashes) are passed over; "\" thus names the root.
std::optional<Node> FindNode(std::span<const std::uint8_t> block, std::string_view subBlock) {
    auto node = ParseNode(block, 0, block.size());
    std::size_t pos = 0;
    while (node && pos < subBlock.size()) {
        // Without another backslash find returns npos, and the minimum turns that into the end of
        // the path. For "\VarFileInfo\Translation" the part before the first backslash is empty
        // and skipped, then 1 to 12 and 13 to 24 are looked up, each inside the node found before.
        const std::size_t next = std::min(subBlock.find('\\', pos), subBlock.size());
        if (next > pos) node = FindChild(block, *node, AnsiToWide(subBlock.substr(pos, next - pos)));
        pos = next + 1;
    }
    return node;
}

// A block is usable when its root node is whole: a resource that claims to be longer than it is, or whose root
// has no key, holds no version information.
std::optional<std::vector<std::uint8_t>> CheckedBlock(std::vector<std::uint8_t> data) {
    if (data.size() < kNodeHeaderSize) return std::nullopt;
    const std::size_t length = Le16(data.data());
    if (length > data.size()) return std::nullopt;
    // Bytes behind the root node are dropped: 100 bytes whose root states 92 become a block of 92.
    // A stated length below the header size is refused by the ParseNode call that follows.
    data.resize(length);
    if (!ParseNode(data, 0, data.size())) return std::nullopt;
    return data;
}

// ---- PE images ----

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kRtVersion = 16;
// In the second word of a directory entry this bit marks a subdirectory; the other 31 bits are its
// offset from the start of the resource tree.
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kResourceDirectorySize = 16;
constexpr std::size_t kResourceEntrySize = 8;

// FindInPe fills this by position, so the order of the fields must match the list there.
struct PeSection {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawPointer = 0;
};

class PeResources {
public:
    PeResources(const ByteSource& source, std::vector<PeSection> sections, std::uint32_t rootRva)
        : source_(source), sections_(std::move(sections)), rootRva_(rootRva) {}

    // Only the part of a section that the file backs can be read; the zero-filled rest exists in memory only.
    std::optional<std::uint64_t> FileOffsetOf(std::uint64_t rva, std::uint64_t length) const {
        for (const PeSection& s : sections_) {
            // A virtual size of 0 says nothing about the extent, so the raw size alone counts
            // then.
            const std::uint64_t extent =
                s.virtualSize != 0 ? std::min(s.virtualSize, s.rawSize) : std::uint64_t{s.rawSize};
            if (rva < s.virtualAddress) continue;
            const std::uint64_t within = rva - s.virtualAddress;
            // The whole range must lie in one section. A section that holds only part of it is
            // passed over, since a later one may cover it all.
            if (within > extent || length > extent - within) continue;
            // With a section at address 0x2000 stored at 0x600 in the file, the address 0x2010
            // gives the offset 0x610.
            return std::uint64_t{s.rawPointer} + within;
        }
        return std::nullopt;
    }

    bool ReadRva(std::uint64_t rva, void* out, std::size_t n) const {
        const auto offset = FileOffsetOf(rva, n);
        return offset && source_.Read(*offset, out, n);
    }

    // The entries of the directory at offset (from the start of the resource tree); at most maxEntries of them.
    std::optional<std::vector<std::array<std::uint32_t, 2>>> Directory(std::uint32_t offset,
                                                                       std::size_t maxEntries) const {
        std::uint8_t header[kResourceDirectorySize];
        const std::uint64_t rva = std::uint64_t{rootRva_} + offset;
        if (!ReadRva(rva, header, sizeof header)) return std::nullopt;
        const std::size_t count = std::min<std::size_t>(std::size_t{Le16(header + 12)} + Le16(header + 14), maxEntries);
        std::vector<std::uint8_t> raw(count * kResourceEntrySize);
        if (!raw.empty() && !ReadRva(rva + kResourceDirectorySize, raw.data(), raw.size())) return std::nullopt;
        std::vector<std::array<std::uint32_t, 2>> entries(count);
        for (std::size_t i = 0; i < count; ++i)
            entries[i] = {Le32(raw.data() + i * kResourceEntrySize), Le32(raw.data() + i * kResourceEntrySize + 4)};
        return entries;
    }

    // The tree is walked to its fixed depth of three: type, name, language. A subdirectory bit where a data
    // entry must be ends the walk, so a tree whose entries point back at each other cannot loop.
    std::optional<std::vector<std::uint8_t>> VersionBlock() const {
        const auto types = Directory(0, std::numeric_limits<std::size_t>::max());
        if (!types) return std::nullopt;
        const auto type = std::find_if(types->begin(), types->end(), [](const auto& e) { return e[0] == kRtVersion; });
        if (type == types->end() || ((*type)[1] & kHighBit) == 0) return std::nullopt;

        const auto names = Directory((*type)[1] & ~kHighBit, 1);
        if (!names || names->empty() || ((*names)[0][1] & kHighBit) == 0) return std::nullopt;

        const auto languages = Directory((*names)[0][1] & ~kHighBit, 1);
        if (!languages || languages->empty() || ((*languages)[0][1] & kHighBit) != 0) return std::nullopt;

        std::uint8_t dataEntry[16];
        if (!ReadRva(std::uint64_t{rootRva_} + (*languages)[0][1], dataEntry, sizeof dataEntry)) return std::nullopt;
        const std::uint32_t dataRva = Le32(dataEntry);
        const std::uint32_t dataSize = Le32(dataEntry + 4);
        if (dataSize < kNodeHeaderSize || dataSize > kMaxVersionResourceSize) return std::nullopt;
        const auto offset = FileOffsetOf(dataRva, dataSize);
        if (!offset) return std::nullopt;
        auto data = source_.ReadBytes(*offset, dataSize);
        if (!data) return std::nullopt;
        return CheckedBlock(std::move(*data));
    }

private:
    const ByteSource& source_;
    std::vector<PeSection> sections_;
    std::uint32_t rootRva_;
};

// Follows the headers of a PE image to its resource directory and section table, then leaves the
// walk to PeResources. Empty when a signature does not match, a header is cut short or there is no
// resource directory.
std::optional<std::vector<std::uint8_t>> FindInPe(const ByteSource& source) {
    std::uint8_t dos[64];
    if (!source.Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
    const std::uint32_t ntOffset = Le32(dos + 0x3C);

    std::uint8_t nt[24];  // signature and file header
    if (!source.Read(ntOffset, nt, sizeof nt) || std::memcmp(nt, "PE\0\0", 4) != 0) return std::nullopt;
    // The 4-byte signature stands before the file header, so its fields lie 4 further on here: the
    // optional header's size, at 16 in the file header, is at 20.
    const std::size_t sectionCount = Le16(nt + 6);
    const std::size_t optionalSize = Le16(nt + 20);

    std::vector<std::uint8_t> optionalHeader(optionalSize);
    const std::uint64_t optionalOffset = std::uint64_t{ntOffset} + sizeof nt;
    if (optionalSize < 2 || !source.Read(optionalOffset, optionalHeader.data(), optionalSize)) return std::nullopt;
    // Where the number of data directories is stored. The 64-bit form has four stack and heap
    // sizes of 8 bytes instead of 4, which moves the field from 92 to 108.
    std::size_t directoryCountAt = 0;
    switch (Le16(optionalHeader.data())) {
        case kPe32Magic: directoryCountAt = 92; break;
        case kPe32PlusMagic: directoryCountAt = 108; break;
        default: return std::nullopt;
    }
    if (optionalSize < directoryCountAt + 4) return std::nullopt;
    // The count must be at least 3 for the entry with index 2 to exist.
    if (Le32(optionalHeader.data() + directoryCountAt) <= kResourceDirectoryIndex) return std::nullopt;
    // Each directory entry is an address and a size of 4 bytes each. For PE32 that is 92 + 4 + 16
    // = 112, so the optional header must have at least 120 bytes.
    const std::size_t resourceAt = directoryCountAt + 4 + kResourceDirectoryIndex * 8;
    if (optionalSize < resourceAt + 8) return std::nullopt;
    const std::uint32_t resourceRva = Le32(optionalHeader.data() + resourceAt);
    if (resourceRva == 0 || Le32(optionalHeader.data() + resourceAt + 4) == 0) return std::nullopt;

    if (sectionCount == 0) return std::nullopt;
    std::vector<std::uint8_t> table(sectionCount * kSectionHeaderSize);
    // The section table begins right after the optional header, whose stored size decides where
    // that is, not the size its format would suggest.
    if (!source.Read(optionalOffset + optionalSize, table.data(), table.size())) return std::nullopt;
    std::vector<PeSection> sections(sectionCount);
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::uint8_t* h = table.data() + i * kSectionHeaderSize;
        // The section header stores the virtual size at 8, before the address at 12; the two
        // change places here to suit PeSection.
        sections[i] = {Le32(h + 12), Le32(h + 8), Le32(h + 16), Le32(h + 20)};
    }
    return PeResources(source, std::move(sections), resourceRva).VersionBlock();
}

// ---- ELF executables ----

constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint16_t kShnXindex = 0xFFFF;
// Together with an entry size read from 16 bits, this bound keeps count * entrySize_ far below the
// 64-bit limit.
constexpr std::uint64_t kMaxElfSections = 1u << 16;

// Wide enough for both ELF classes; Section fills it by position, so the field order matters.
struct ElfSection {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

class ElfReader {
public:
    explicit ElfReader(const ByteSource& source) : source_(source) {}

    std::optional<std::vector<std::uint8_t>> VersionBlock() {
        std::uint8_t ident[16];
        if (!source_.Read(0, ident, sizeof ident) || std::memcmp(ident,
                                                                 "\x7F"
                                                                 "ELF",
                                                                 4) != 0)
            return std::nullopt;
        if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return std::nullopt;
        wide_ = ident[4] == 2;
        bigEndian_ = ident[5] == 2;

        std::uint8_t header[64];
        if (!source_.Read(0, header, wide_ ? 64 : 52)) return std::nullopt;
        tableOffset_ = wide_ ? U64(header + 0x28) : U32(header + 0x20);
        entrySize_ = U16(header + (wide_ ? 0x3A : 0x2E));
        std::uint64_t count = U16(header + (wide_ ? 0x3C : 0x30));
        std::uint32_t namesIndex = U16(header + (wide_ ? 0x3E : 0x32));
        if (tableOffset_ == 0 || entrySize_ < (wide_ ? 64u : 40u)) return std::nullopt;

        // Files with very many sections keep the real count and string-table index in the first section header.
        if (count == 0 || namesIndex == kShnXindex) {
            const auto first = Section(0);
            if (!first) return std::nullopt;
            if (count == 0) count = first->size;
            if (namesIndex == kShnXindex) namesIndex = first->link;
        }
        if (count == 0 || count > kMaxElfSections || namesIndex >= count) return std::nullopt;
        // A table that runs past the end of the file belongs to a damaged file, even where the part asked for
        // is still there.
        const auto tableEnd = CheckedAdd(tableOffset_, count * entrySize_);
        if (!tableEnd || *tableEnd > source_.Size()) return std::nullopt;
        const auto names = Section(namesIndex);
        if (!names || names->type == kShtNobits) return std::nullopt;

        constexpr std::size_t kWanted = kVersionInfoSectionName.size() + 1;  // with its terminating 0
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto section = Section(i);
            if (!section) return std::nullopt;
            if (section->name > names->size || names->size - section->name < kWanted) continue;
            const auto nameOffset = CheckedAdd(names->offset, section->name);
            char name[kWanted];
            if (!nameOffset || !source_.Read(*nameOffset, name, kWanted)) continue;
            if (name[kWanted - 1] != '\0' || kVersionInfoSectionName != name) continue;
            if (section->type == kShtNobits || section->size > kMaxVersionResourceSize) return std::nullopt;
            auto data = source_.ReadBytes(section->offset, section->size);
            if (!data) return std::nullopt;
            return CheckedBlock(std::move(*data));
        }
        return std::nullopt;
    }

private:
    std::uint16_t U16(const std::uint8_t* p) const { return bigEndian_ ? Be16(p) : Le16(p); }
    std::uint32_t U32(const std::uint8_t* p) const { return bigEndian_ ? Be32(p) : Le32(p); }
    std::uint64_t U64(const std::uint8_t* p) const { return bigEndian_ ? Be64(p) : Le64(p); }

    std::optional<ElfSection> Section(std::uint64_t index) const {
        const auto at = CheckedAdd(tableOffset_, index * entrySize_);
        std::uint8_t h[64];
        if (!at || !source_.Read(*at, h, wide_ ? 64 : 40)) return std::nullopt;
        // Flags and address take 8 bytes each in the 64-bit form, which moves the file offset from
        // 16 to 24 and the fields behind it accordingly.
        if (wide_) return ElfSection{U32(h), U32(h + 4), U64(h + 24), U64(h + 32), U32(h + 40)};
        return ElfSection{U32(h), U32(h + 4), U32(h + 16), U32(h + 20), U32(h + 24)};
    }

    const ByteSource& source_;
    bool wide_ = false;
    bool bigEndian_ = false;
    std::uint64_t tableOffset_ = 0;
    std::uint64_t entrySize_ = 0;
};

std::optional<std::vector<std::uint8_t>> FindInImage(const ByteSource& source) {
    // Each reader tests its own signature first, so a PE image without a version resource is
    // turned away by the ELF reader at once.
    if (auto block = FindInPe(source)) return block;
    return ElfReader(source).VersionBlock();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadVersionResource(const std::string& path) {
    platform::ReadableFile file;
    if (!file.Open(path)) return std::nullopt;
    // The file needs to live only for this call, as the block returned is a copy of its bytes.
    return FindInImage(FileSource(file));
}

std::optional<std::vector<std::uint8_t>> FindVersionResource(std::span<const std::uint8_t> image) {
    return FindInImage(MemorySource(image));
}

// The value's bytes point into block, which must stay alive and unchanged while they are used. The
// node's own type decides whether they are cut as text or as binary data.
std::optional<VersionValue> QueryVersionValue(std::span<const std::uint8_t> block, std::string_view subBlock) {
    const auto node = FindNode(block, subBlock);
    if (!node) return std::nullopt;
    return ValueOf(block, *node, node->isText);
}

std::optional<FixedFileInfo> QueryFixedFileInfo(std::span<const std::uint8_t> block) {
    const auto value = QueryVersionValue(block, "\\");
    if (!value || value->bytes.size() < kFixedFileInfoSize) return std::nullopt;
    const std::uint8_t* p = value->bytes.data();
    FixedFileInfo info;
    std::uint32_t* const fields[] = {&info.dwSignature,     &info.dwStrucVersion,     &info.dwFileVersionMS,
                                     &info.dwFileVersionLS, &info.dwProductVersionMS, &info.dwProductVersionLS,
                                     &info.dwFileFlagsMask, &info.dwFileFlags,        &info.dwFileOS,
                                     &info.dwFileType,      &info.dwFileSubtype,      &info.dwFileDateMS,
                                     &info.dwFileDateLS};
    static_assert(sizeof fields / sizeof fields[0] * 4 == kFixedFileInfoSize);
    for (std::uint32_t* field : fields) {
        *field = Le32(p);
        p += 4;
    }
    if (info.dwSignature != kFixedFileInfoSignature) return std::nullopt;
    return info;
}

std::vector<std::uint32_t> QueryTranslations(std::span<const std::uint8_t> block) {
    std::vector<std::uint32_t> translations;
    const auto value = QueryVersionValue(block, "\\VarFileInfo\\Translation");
    if (!value) return translations;
    // Each entry is two 16-bit words, the first in the low half: the bytes 09 04 B0 04 give
    // 0x04B00409. A rest of fewer than 4 bytes is ignored, so 10 bytes give two entries.
    for (std::size_t i = 0; i + 4 <= value->bytes.size(); i += 4) translations.push_back(Le32(value->bytes.data() + i));
    return translations;
}

std::optional<std::u16string> QueryStringValue(std::span<const std::uint8_t> block, std::string_view subBlock) {
    // A string stored with the binary type is still read as text: its length is as unreliable as any.
    const auto node = FindNode(block, subBlock);
    if (!node) return std::nullopt;
    // Passing true, not the node's type, is the difference from QueryVersionValue: the value is
    // cut at its terminating 0 whatever type is stored.
    const auto value = ValueOf(block, *node, true);
    if (!value) return std::nullopt;
    std::u16string text;
    // Units are copied one by one without a check for surrogate pairs, and an odd last byte is
    // left out. An empty value gives an empty string, not an empty optional.
    for (std::size_t i = 0; i + 2 <= value->bytes.size(); i += 2)
        text += static_cast<char16_t>(Le16(value->bytes.data() + i));
    return text;
}

}  // namespace blanq
