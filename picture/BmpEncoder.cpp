/*
 * Builds the whole file in memory in one forward pass: the two headers, field by field through
 * Put, then the rows from the last to the first. The sizes written in the headers are worked out
 * beforehand from the padded row length, so the row loop must append exactly that many bytes.
 */
#include "picture/BmpEncoder.h"

namespace quenfrel::picture {

namespace {

// Appends the lowest byte first, as the format stores its numbers: 2835 (0x0B13) in four bytes
// becomes 13 0B 00 00.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const Image& image) {
    constexpr std::uint32_t kHeaders = 14 + 40;
    const auto width = static_cast<std::size_t>(image.width);
    // Rounds up to a multiple of four: a width of 5 gives 15 bytes, so a stride of 16 and one byte
    // of padding.
    const std::size_t stride = (width * 3 + 3) / 4 * 4;
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(image.height);
    std::vector<std::uint8_t> out;
    out.reserve(kHeaders + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    Put(out, static_cast<std::uint32_t>(kHeaders + pixelBytes), 4);
    Put(out, 0, 4);  // reserved
    Put(out, kHeaders, 4);
    Put(out, 40, 4);  // BITMAPINFOHEADER
    Put(out, static_cast<std::uint32_t>(image.width), 4);
    Put(out, static_cast<std::uint32_t>(image.height), 4);  // positive: bottom-up
    Put(out, 1, 2);                                         // planes
    Put(out, 24, 2);
    Put(out, 0, 4);  // BI_RGB
    Put(out, static_cast<std::uint32_t>(pixelBytes), 4);
    Put(out, 2835, 4);  // 72 dots per inch, both ways
    Put(out, 2835, 4);
    Put(out, 0, 4);  // colours used
    Put(out, 0, 4);  // colours important
    // Testing before the decrement lets the unsigned counter reach row 0 and stop there; a height
    // of 0 writes no rows.
    for (std::size_t row = static_cast<std::size_t>(image.height); row-- > 0;) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t colour = image.pixels[row * width + x];
            out.push_back(static_cast<std::uint8_t>(colour >> 16));  // blue
            out.push_back(static_cast<std::uint8_t>(colour >> 8));   // green
            out.push_back(static_cast<std::uint8_t>(colour));        // red
        }
        out.resize(out.size() + (stride - width * 3), 0);
    }
    return out;
}

}  // namespace quenfrel::picture
