// Runs every harness on its committed inputs, seeds and regressions alike, in an ordinary build: an input that once
// crashed a parser keeps being tried by the test suite, with or without a fuzzer at hand.
//
//   blanq-fuzz-replay FOLDER [HARNESS]   FOLDER holds corpus/<harness>/ and regressions/<harness>/
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzHarnesses.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of a folder in name order, so that a failure names the same input on every run.
std::vector<fs::path> InputsIn(const fs::path& folder) {
    std::vector<fs::path> inputs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FOLDER [HARNESS]\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const std::string only = argc == 3 ? argv[2] : "";
    int harnesses = 0;
    for (const blanq::fuzz::Harness& harness : blanq::fuzz::Harnesses()) {
        if (!only.empty() && harness.name != only) continue;
        ++harnesses;
        std::size_t count = 0;
        for (const char* kind : {"corpus", "regressions"}) {
            for (const fs::path& input : InputsIn(root / kind / std::string(harness.name))) {
                // Named before the run, so that a crash leaves the input's name in the log.
                std::fprintf(stderr, "%s\n", input.string().c_str());
                const std::vector<std::uint8_t> data = ReadAll(input);
                harness.run(data);
                ++count;
            }
        }
        std::printf("%.*s: %zu inputs\n", static_cast<int>(harness.name.size()), harness.name.data(), count);
        if (count == 0) {
            std::fprintf(stderr, "%.*s has no committed input\n", static_cast<int>(harness.name.size()),
                         harness.name.data());
            return 1;
        }
    }
    if (harnesses == 0) {
        std::fprintf(stderr, "no harness named %s\n", only.c_str());
        return 1;
    }
    return 0;
}
