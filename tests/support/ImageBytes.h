// Little helpers for building and damaging binary images byte by byte in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace blanq::test {

// Writes the low `width` bytes of value at offset, growing bytes when needed.
inline void PutInt(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value, std::size_t width,
                   bool bigEndian = false) {
    if (bytes.size() < offset + width) bytes.resize(offset + width);
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t at = bigEndian ? offset + width - 1 - i : offset + i;
        bytes[at] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint64_t GetInt(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width,
                            bool bigEndian = false) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t at = bigEndian ? offset + width - 1 - i : offset + i;
        value |= static_cast<std::uint64_t>(bytes.at(at)) << (8 * i);
    }
    return value;
}

inline void PutBytes(std::vector<std::uint8_t>& bytes, std::size_t offset, std::string_view data) {
    if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size());
    for (std::size_t i = 0; i < data.size(); ++i) bytes[offset + i] = static_cast<std::uint8_t>(data[i]);
}

inline void PadTo(std::vector<std::uint8_t>& bytes, std::size_t alignment) {
    while (bytes.size() % alignment != 0) bytes.push_back(0);
}

}  // namespace blanq::test
