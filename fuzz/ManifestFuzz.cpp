// Any text given to the manifest parser: animations or one message, never a
// crash; a frame file is looked for in the sample frames' folder.
#include <cstdio>
#include <cstdlib>

#include "fuzz/ManifestCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string fault = quenfrel::fuzz::CheckManifestParsing(text, QUENFREL_SAMPLE_DIR);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
