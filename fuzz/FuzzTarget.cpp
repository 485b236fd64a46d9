// The libFuzzer entry point of one target; the build names the harness with BLANQ_FUZZ_HARNESS.
#include <cstdlib>

#include "FuzzHarnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const blanq::fuzz::Harness* const harness = blanq::fuzz::FindHarness(BLANQ_FUZZ_HARNESS);
    if (harness == nullptr) std::abort();
    harness->run({data, size});
    return 0;
}
