/*
 * Encodes RGBA pixels to PNG in memory through stb, whose implementation is compiled here without
 * its stdio functions.
 */
#include "web/PngBytes.h"

#include <new>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace quenfrel::web {

std::vector<std::uint8_t> EncodePng(const picture::RgbaImage& image) {
    std::vector<std::uint8_t> png;
    // Captures nothing, so it converts to stb's plain function pointer; the vector arrives through
    // `into`.
    const auto append = [](void* into, void* data, int size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        static_cast<std::vector<std::uint8_t>*>(into)->insert(
            static_cast<std::vector<std::uint8_t>*>(into)->end(), bytes, bytes + size);
    };
    // Rows must be tightly packed: a width of 10 gives a 40-byte stride. A zero return becomes an
    // exception.
    if (!stbi_write_png_to_func(append, &png, image.width(), image.height(), 4, image.bytes(),
                                image.width() * 4))
        throw std::bad_alloc();
    return png;
}

}  // namespace quenfrel::web
