// Any bytes given to the BMP decoder, and to the frame loader that also reads
// PNG: read or refused with a reason, never out of bounds, never allocating
// more than the file can hold.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string fault = quenfrel::fuzz::CheckBmpDecoding(std::span(data, size));
    if (fault.empty()) fault = quenfrel::fuzz::CheckFrameDecoding(std::span(data, size));
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
