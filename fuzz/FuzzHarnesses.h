// One entry point per parser of other people's data. The libFuzzer targets call them with what the fuzzer makes;
// the replay test of the normal build calls them with the committed seed and regression inputs. A harness judges
// no result beyond the parser's own consistency: a crash, a hang or a sanitizer report is the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace blanq::fuzz {

struct Harness {
    std::string_view name;  // also the name of its corpus and regression folders
    void (*run)(std::span<const std::uint8_t> data);
};

std::span<const Harness> Harnesses();
// Null when no harness has that name.
const Harness* FindHarness(std::string_view name);

}  // namespace blanq::fuzz
