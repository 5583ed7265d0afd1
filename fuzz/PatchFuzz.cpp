// Any bytes given to the patch reader: read or told the first problem, never out
// of bounds; what it takes as valid, the writer writes byte for byte.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = quenfrel::fuzz::CheckPatchReading(std::span(data, size));
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
