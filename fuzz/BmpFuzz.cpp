// Any bytes given to the BMP decoder: it reads them or refuses them with a
// reason, and never reads out of bounds, hangs or allocates past what the
// file can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bmp/BmpDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quenfrel::bmp::DecodeResult result = quenfrel::bmp::DecodeBmp(std::span(data, size));
    if (result.ok()) {
        const auto& image = result.image;
        if (image.width <= 0 || image.height <= 0 || image.width > 32767 ||
            image.height > 32767 ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
            std::abort();
    } else if (!result.image.pixels.empty()) {
        std::abort();
    }
    return 0;
}
