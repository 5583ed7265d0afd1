/*
 * Serves a decoded picture row by row, as a view of its stored colours or, when it is held as
 * codes, widened into the reader's own buffer. A span into that buffer holds only until a later
 * Row call refills it. Rgb555 hands out the stored codes and mask without widening.
 */
#include "picture/BmpPixelReader.h"

#include "model/Colour.h"

namespace quenfrel::picture {

std::span<const std::uint32_t> BmpPixelReader::Row(int y) {
    const int height = codes_ ? codes_->height : image_.height;
    const auto width = static_cast<std::size_t>(codes_ ? codes_->width : image_.width);
    if (y < 0 || y >= height) {
        outside_.assign(width, 0);
        return outside_;
    }
    if (!codes_)
        return std::span<const std::uint32_t>(image_.pixels).subspan(std::size_t(y) * width, width);
    outside_.resize(width);
    const std::uint16_t* codes = codes_->CodesRow(y);
    for (std::size_t x = 0; x < width; ++x) {
        // Red sits in the code's top bits but in the colour's low byte: 0x7C00 carries 31 to red.
        const std::uint32_t code = codes[x];
        outside_[x] = std::uint32_t{Widen5(code >> 10)} |
                      std::uint32_t{Widen5(code >> 5 & 0x1F)} << 8 |
                      std::uint32_t{Widen5(code & 0x1F)} << 16;
    }
    return outside_;
}

Rgb555Row BmpPixelReader::Rgb555(int y) {
    if (!codes_ || y < 0 || y >= codes_->height) return {};
    return {codes_->CodesRow(y), codes_->MaskRow(y)};
}

}  // namespace quenfrel::picture
